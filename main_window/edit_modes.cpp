/*
 * Holds the shared edit state of the main window's four record editors and the window methods that
 * open and close those editors. Each BeginEdit method sets its pending flag, shows its fields and
 * leaves only its own page enabled. ResetEditors hides every editor, clears all four flags and
 * steers the user to the first page whose table is still empty. The Save functions call the hooks
 * the record-editing code installs. Each save counts itself in savesRunning, so a refill triggered
 * from inside a save does not save again through SavePendingBeforeRefill.
 */
#include "main_window/edit_modes.h"

#include "catalogue/catalogue_state.h"
#include "main_window/date_picker.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

bool LiedPending = false;
bool CdInfoPending = false;
bool SoortPending = false;
bool PlaatsPending = false;

EditingHooks &editingHooks()
{
    // Created on first call and shared by every caller, so hooks set once are seen everywhere.
    static EditingHooks hooks;
    return hooks;
}

namespace {
// How many SaveRunning objects are alive: above zero exactly while a Save function's hook is
// running, nested saves included.
int savesRunning = 0;
} // namespace

SaveRunning::SaveRunning() { ++savesRunning; }
SaveRunning::~SaveRunning() { --savesRunning; }

bool SaveLied()
{
    const SaveRunning running;
    // An unset hook counts as a successful save.
    return editingHooks().saveLied ? editingHooks().saveLied() : true;
}

bool SaveCdInfo()
{
    const SaveRunning running;
    return editingHooks().saveCdInfo ? editingHooks().saveCdInfo() : true;
}

bool SaveSoort()
{
    const SaveRunning running;
    return editingHooks().saveSoort ? editingHooks().saveSoort() : true;
}

bool SavePlaats()
{
    const SaveRunning running;
    return editingHooks().savePlaats ? editingHooks().savePlaats() : true;
}

bool SavePendingBeforeRefill()
{
    // Inside a running save, or with no flag set, this returns true at once without calling any
    // hook.
    if (savesRunning > 0 || !(LiedPending || CdInfoPending || SoortPending || PlaatsPending))
        return true;
    return SavePendingEdits();
}

bool SavePendingEdits()
{
    // The order is type, carrier, song, place. The first refusal returns false and skips the rest,
    // so their flags stay set.
    if (SoortPending && !SaveSoort())
        return false;
    // An untyped new carrier is dropped without calling its save hook.
    if (CdInfoPending && editingHooks().cdInfoUntyped && editingHooks().cdInfoUntyped())
        CdInfoPending = false;
    if (CdInfoPending && !SaveCdInfo())
        return false;
    if (LiedPending && !SaveLied())
        return false;
    if (PlaatsPending && !SavePlaats())
        return false;
    return true;
}

void BrowseLied(int step)
{
    if (editingHooks().browseLied)
        editingHooks().browseLied(step);
}

int LeadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    const int start = negative || t.startsWith(QLatin1Char('+')) ? 1 : 0;
    int end = start;
    // Only ASCII digits count, since QChar::isDigit also accepts digits of other scripts.
    while (end < t.size() && t.at(end).isDigit() && t.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    // At most nine digits are read, so toInt cannot overflow: " -12ab" gives -12, "1234567890"
    // gives 123456789, and "x" or a lone "+" give 0.
    const int n = t.mid(start, qMin(end - start, 9)).toInt(&ok);
    return ok ? (negative ? -n : n) : 0;
}

QVariantMap LoadedLied;
QVariantMap LoadedCdInfo;
QVariantMap LoadedSoort;
QVariantMap LoadedPlaats;

QVariantMap StoredRow(const dao::Recordset &cursor)
{
    QVariantMap row;
    for (const QString &name : cursor.fieldNames())
        row.insert(name, cursor.value(name));
    return row;
}

namespace {

// Every page is disabled and then only the editor's page is re-enabled, leaving the user on that
// page until ResetEditors enables them all.
void lockOnPage(platform::PageControl *tab, int page)
{
    for (int p = 0; p < tab->count(); ++p)
        tab->setPageEnabled(p, false);
    tab->setPageEnabled(page, true);
}

} // namespace

void FRMKlanto::BeginEditLied(bool showUpdate)
{
    LiedPending = true;
    Upgrade[0]->setVisible(showUpdate);
    dtpTijd->show();
    for (int i = 0; i < 4; ++i) {
        T1[i]->show();
        L[i]->show();
    }
    // The songs list stays disabled while its editor is open; ResetEditors enables it again.
    Plaat->setEnabled(false);
    lockOnPage(Tab, 0);
}

void FRMKlanto::BeginEditCdInfo(bool showUpdate)
{
    CdInfoPending = true;
    SN->setEnabled(true);
    SN->show();
    Upgrade[1]->setVisible(showUpdate);
    for (QWidget *w : {static_cast<QWidget *>(Titel), static_cast<QWidget *>(Soort[0]), static_cast<QWidget *>(Multi),
                       static_cast<QWidget *>(Reeks)})
        w->show();
    Titels->setEnabled(false);
    DTPKoopDatum->show();
    for (int i = 5; i <= 12; ++i)
        L[i]->show();
    Prijs->show();
    Plaats->show();
    lockOnPage(Tab, 1);
}

void FRMKlanto::BeginEditSoort(bool showUpdate)
{
    SoortPending = true;
    if (showUpdate)
        Upgrade[2]->show();
    Omschrijving->show();
    Omschrijving->setEnabled(true);
    L[10]->show();
    L[11]->show();
    Soort[1]->show();
    Soort[1]->setEnabled(true);
    Soorten->setEnabled(false);
    lockOnPage(Tab, 2);
}

void FRMKlanto::BeginEditPlaats(bool showUpdate)
{
    PlaatsPending = true;
    if (showUpdate)
        Upgrade[3]->show();
    for (int p = 0; p < Tab->count(); ++p)
        Tab->setPageEnabled(p, false);
    TXTPlaats->show();
    Tab->setPageEnabled(3, true);
    Plaatsen->setEnabled(false);
}

void FRMKlanto::ResetEditors()
{
    // Taken before anything is hidden, because hiding the focused field can leave no focus widget
    // at all.
    const bool hadFocus = focusWidget() != nullptr;
    T11->menuAction()->setEnabled(true);
    for (int p = 0; p < Tab->count(); ++p)
        Tab->setPageEnabled(p, true);
    for (QPushButton *b : Upgrade)
        b->hide();
    for (int i = 0; i <= 14; ++i)
        L[i]->hide();
    for (QLineEdit *t : T1)
        t->hide();
    dtpTijd->hide();
    DTPKoopDatum->hide();
    for (QWidget *w : {static_cast<QWidget *>(SN), static_cast<QWidget *>(Titel), static_cast<QWidget *>(Soort[0]),
                       static_cast<QWidget *>(Reeks), static_cast<QWidget *>(Multi), static_cast<QWidget *>(Prijs),
                       static_cast<QWidget *>(Plaats)})
        w->hide();
    {
        // Clearing the choice is no change of the type editor.
        const QSignalBlocker quiet(Soort[1]);
        Soort[1]->setCurrentIndex(-1);
    }
    Soort[1]->hide();
    Omschrijving->hide();
    TXTPlaats->hide();
    TXTomschrPlaats->hide();
    for (platform::ListView *list : {Plaat, Titels, Soorten, Plaatsen})
        list->setEnabled(true);
    // The flags are cleared here without saving; callers that must keep edits save them first.
    SoortPending = false;
    LiedPending = false;
    PlaatsPending = false;
    CdInfoPending = false;

    // Steer to where the missing rows must be made.
    if (IsCatalogusOpen()) {
        const auto steer = [this](int page, std::initializer_list<int> disabled) {
            Tab->setCurrentPage(page);
            for (int p : disabled)
                Tab->setPageEnabled(p, false);
        };
        // Whether a table has a row at all; counting the carriers would read them all, on
        // every carrier shown.
        const auto empty = [](const char *table) {
            // A one-row query ends at EOF exactly when the table has no rows.
            return OpenCatalogusDB()
                .openRecordset(QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(QLatin1String(table)))
                .eof();
        };
        // Places come before types, and types before carriers. With no places, page 3 is shown and
        // pages 0 to 2 are disabled. With places but no types, page 2 is shown and pages 0 and 1
        // are disabled. Pages 4 and 5 are never disabled here.
        if (empty("Plaatsen"))
            steer(3, {0, 1, 2});
        else if (empty("Types"))
            steer(2, {0, 1});
        else if (empty("CdInfo"))
            steer(1, {0});
    }
    lstKiesUitvoerder->hide();
    Plaat->show();

    // A field hidden above that had the focus hands it to the list of the
    // page shown, so that the next key goes where the user can see it.
    QWidget *focus = focusWidget();
    QWidget *list = editorList(Tab->currentPage());
    // The list gets the focus when the focused widget was hidden, or when the focus was lost
    // during the reset, provided the list can take it.
    if (((focus && !focus->isVisible()) || (!focus && hadFocus)) && list && list->isVisible() && list->isEnabled())
        list->setFocus(Qt::OtherFocusReason);
}

bool FRMKlanto::EditorOpen() const
{
    // One field per editor tells whether that editor is shown: a song field, the carrier title,
    // the type choice or the place name.
    return !T1[0]->isHidden() || !Titel->isHidden() || !Soort[1]->isHidden() || !TXTPlaats->isHidden();
}

void FRMKlanto::EndAddModeWithoutEditor()
{
    // Add mode ends only when no editor is open.
    if (!EditorOpen())
        Toevoegen->setChecked(false);
}

void FRMKlanto::EscapeKey()
{
    // Escape leaves add mode and drops every pending edit unsaved before the editors are reset.
    Toevoegen->setChecked(false);
    SoortPending = false;
    LiedPending = false;
    PlaatsPending = false;
    CdInfoPending = false;
    ResetEditors();
}
