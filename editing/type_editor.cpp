#include "editing/type_editor.h"

#include "platform/text/characters.h"
#include "catalogue/next_number.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "editing/carrier_editor.h"
#include "editing/carrier_rules.h"
#include "editing/changed_meanwhile.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/shown_fields.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <optional>

namespace editing {

namespace {

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Set while Soort_Click runs, so the events its own steps raise do nothing.
bool soortClickBusy = false;

// The type CurTypeNR names, the cursor on it; false when none.
bool seekCurType(dao::Recordset &types)
{
    bool ok = false;
    const qint64 nr = CurTypeNR.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    types.setIndex(QStringLiteral("TypeNR"));
    types.seek(u"=", {nr});
    return !types.noMatch();
}

// Replaces the first entry equal to `old` by `stored` at its place, or
// appends `stored` when no name was replaced; the box's text is kept
// (the replaced name's text becomes the stored name).
// A box whose entries know their records (nr valid) finds the old entry
// by its number: another may read alike.
void patchBox(QComboBox *box, const QString *old, const QString &stored, const QVariant &oldNr = {},
              const QVariant &nr = {})
{
    const QSignalBlocker quiet(box);
    const QString shown = box->currentText();
    if (old) {
        const int at = nr.isValid() ? box->findData(oldNr) : box->findText(*old, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at < 0)
            return;
        const bool chosen = box->currentIndex() == at;
        box->removeItem(at);
        box->insertItem(at, stored, nr);
        if (chosen)
            box->setCurrentIndex(at);
        box->setCurrentText(shown == *old ? stored : shown);
    } else {
        box->addItem(stored, nr);
        box->setCurrentText(shown);
    }
}

// What the fields show of the stored type just put into them or written.
void noteTypeShown(FRMKlanto &w) { ShownSoort.note({w.Soort[1], w.Omschrijving}); }

// The stored type under the cursor into the editor's fields, as the list's
// double-click shows it.
void showType(FRMKlanto &w, const dao::Recordset &types)
{
    LoadedSoort = StoredRow(types);
    w.Omschrijving->setText(textOf(types.value(QStringLiteral("Omschrijving"))));
    {
        const QSignalBlocker quiet(w.Soort[1]);
        w.Soort[1]->setCurrentText(textOf(types.value(QStringLiteral("TypeText"))));
    }
    noteTypeShown(w);
}

} // namespace

void Soort_Change(FRMKlanto &w, int index)
{
    if (index == 0)
        w.BeginEditCdInfo(true);
    else
        w.BeginEditSoort(true);
}

void Soort_Click(FRMKlanto &w, int index)
{
    if (soortClickBusy)
        return;
    soortClickBusy = true;
    const auto done = qScopeGuard([] { soortClickBusy = false; });
    if (index == 0) {
        w.BeginEditCdInfo(true);
    } else {
        QComboBox *box = w.Soort[1];
        box->setCurrentText(box->itemText(box->currentIndex()));
        SoortPending = true;
        w.BeginEditSoort(true);
    }
}

void Soort_KeyPress(FRMKlanto &w, int index, int &code)
{
    if (index != 1)
        return;
    const QLineEdit *e = w.Soort[1]->lineEdit();
    if (e && !LengthRuleAccepts(int(platform::CharacterCount(e->text())), int(platform::CharacterCount(e->selectedText())), code, kNaamSize))
        code = 0;
}

void Soort_LostFocus(FRMKlanto &w, int index)
{
    if (index != 0)
        return;
    QComboBox *box = w.Soort[0];
    QString name = box->currentText();
    if (name.isEmpty())
        return;
    // A name longer than the table holds is offered as its first 15 characters.
    if (!platform::FitsCharacters(name, kNaamSize)) {
        name = platform::LeftCharacters(name, kNaamSize);
        box->setCurrentText(name);
    }
    dao::Recordset &types = OpenCursor(RsTypes);
    if (SeekName(types, OpenCatalogusDB(), QStringLiteral("TypeText"), name))
        return;
    if (platform::MsgBox(GetTaalTekst({305, 104}), platform::vbYesNo) != platform::vbYes) {
        box->setCurrentText(QString());
        return;
    }
    const qint64 nr = NextNumber(types, QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
    try {
        types.addNew();
        types.setValue(QStringLiteral("TypeNR"), nr);
        types.setValue(QStringLiteral("TypeText"), name);
        types.setValue(QStringLiteral("Omschrijving"), QString());
        types.update();
    } catch (const std::exception &e) {
        if (types.editMode() != dao::EditMode::None)
            types.cancelUpdate();
        platform::MsgBox(GetTaalTekst({382}) + QLatin1Char(' ') + FailureText(e),
                         platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
        return;
    }
    w.VulSoorten();
    // The carrier keeps the type it was given.
    const QSignalBlocker quiet(box);
    box->setCurrentText(name);
}

void Soorten_Click(FRMKlanto &w)
{
    const int row = SelectedRow(w.Soorten);
    SetControlTag(w.Soorten, row >= 0 ? QString::number(row + 1) : QStringLiteral("0"));
}

void Soorten_DblClick(FRMKlanto &w)
{
    if (SoortPending)
        SaveSoort(w);
    const int row = SelectedRow(w.Soorten);
    const QString name = row >= 0 ? w.Soorten->text(row, 0) : QString();
    if (name.isEmpty())
        return;
    dao::Recordset &types = OpenCursor(RsTypes);
    types.setIndex(QStringLiteral("TypeText"));
    types.seek(u"=", {name});
    if (types.noMatch()) {
        // The fields still show the type opened before: opened on them, the
        // editor would write them into a type the user did not open.
        LoadedSoort.clear();
        ShownSoort.forget();
        SoortPending = false;
        w.ResetEditors();
        TellRecordGone(name);
        return;
    }
    {
        const QVariant nr = types.value(QStringLiteral("TypeNR"));
        const QVariant text = types.value(QStringLiteral("TypeText"));
        const QVariant description = types.value(QStringLiteral("Omschrijving"));
        if (!nr.isNull())
            CurTypeNR = QString::number(nr.toLongLong());
        LoadedSoort = StoredRow(types);
        w.Omschrijving->setText(textOf(description));
        SetControlTag(w.Omschrijving, QString::number(row + 1));
        SoortPending = false;
        w.ResetEditors();
        // After the reset, which empties the name box with its selection.
        if (!text.isNull()) {
            const QSignalBlocker quiet(w.Soort[1]);
            w.Soort[1]->setCurrentText(text.toString());
        }
        noteTypeShown(w);
    }
    w.L[10]->show();
    w.L[11]->show();
    w.Soort[1]->show();
    w.Omschrijving->show();
    w.Soorten->setEnabled(false);
    w.BeginEditSoort(false);
}

void Omschrijving_Change(FRMKlanto &w) { w.BeginEditSoort(true); }

void Omschrijving_KeyPress(FRMKlanto &w, int &code)
{
    const QLineEdit *e = w.Omschrijving;
    if (!LengthRuleAccepts(int(platform::CharacterCount(e->text())), int(platform::CharacterCount(e->selectedText())), code, kOmschrijvingSize))
        code = 0;
}

void Omschrijving_KeyUp(FRMKlanto &w, int key)
{
    if (key == kPageUp)
        BrowseSoort(w, 1);
    else if (key == kPageDown)
        BrowseSoort(w, -1);
    else
        return;
    w.ResetEditors();
}

bool SaveSoort(FRMKlanto &w)
{
    const SaveRunning running;
    const QString typed = w.Soort[1]->currentText();
    if (typed.isEmpty()) {
        platform::MsgBox(QStringLiteral("Soort leeg?"), platform::vbOKOnly);
        return false;
    }
    bool add = AddMode(w);
    dao::Recordset &types = OpenCursor(RsTypes);
    const bool found = seekCurType(types);
    // The type the editor loaded, when it is the one CurTypeNR names.
    const bool loaded = !add && LoadedFor(LoadedSoort, {{QStringLiteral("TypeNR"), CurTypeNR.trimmed()}});
    std::optional<QString> oldName;
    qint64 oldNr = 0;
    // Nothing is written into a type the editor did not load.
    if (!add && !loaded)
        return true;
    if (!found && !add) {
        // Deleted by another program since it was loaded.
        const QString name = textOf(LoadedSoort.value(QStringLiteral("TypeText")));
        switch (AskDeletedMeanwhile(name)) {
        case Meanwhile::Store:
            // Stored anew under a new number, in place of the old name in the views.
            add = true;
            oldName = name;
            oldNr = LoadedSoort.value(QStringLiteral("TypeNR")).toLongLong();
            break;
        case Meanwhile::Show:
            SoortPending = false;
            LoadedSoort.clear();
            w.ResetEditors();
            return true;
        case Meanwhile::GoOn:
            return false;
        }
    }
    // In add mode every type counts in the name test, and the new name is
    // appended to the boxes rather than put in place of the one last shown.
    if (found && !add) {
        oldName = textOf(types.value(QStringLiteral("TypeText")));
        oldNr = types.value(QStringLiteral("TypeNR")).toLongLong();
    }
    // The name the lists show for it: the one the editor loaded, whatever
    // another program renamed it to meanwhile.
    std::optional<QString> listedName = oldName;
    if (oldName && loaded)
        listedName = textOf(LoadedSoort.value(QStringLiteral("TypeText")));

    const QString name = platform::LeftCharacters(typed, kNaamSize);
    const QString description = platform::LeftCharacters(w.Omschrijving->text(), kOmschrijvingSize);
    // A field left as the stored type showed it keeps the stored value (a
    // description without one stays without); a new type takes what the
    // user sees, and nothing from a box hidden from him.
    const QVariant descriptionTyped = add && !loaded ? NewRecordValue(w.Omschrijving, description) : QVariant(description);
    // A type the editor loaded takes only what the user changed: the rest
    // stays as stored now, also what another program stored meanwhile.
    const bool onlyMine = found && loaded && !add;
    QVariantMap mine;
    if (onlyMine) {
        ShownSoort.changed(mine, w.Soort[1], QStringLiteral("TypeText"), name);
        ShownSoort.changed(mine, w.Omschrijving, QStringLiteral("Omschrijving"), descriptionTyped);
        // Asked only where another program changed a field the user changed
        // too, to something else.
        if (ChangedSince(LoadedSoort, types) && Clash(LoadedSoort, types, mine)) {
            switch (AskChangedMeanwhile(textOf(types.value(QStringLiteral("TypeText"))))) {
            case Meanwhile::Store:
                break;
            case Meanwhile::Show:
                showType(w, types);
                w.BeginEditSoort(false);
                return false;
            case Meanwhile::GoOn:
                return false;
            }
        }
    }
    const QVariant nameValue =
        onlyMine ? mine.value(QStringLiteral("TypeText"), types.value(QStringLiteral("TypeText")))
                 : ShownSoort.value(w.Soort[1], loaded, LoadedSoort.value(QStringLiteral("TypeText")), name);
    // Stored again after another program deleted it: a description left
    // alone is the one loaded (none stays none).
    const QVariant descriptionValue =
        onlyMine ? QVariant()
                 : ShownSoort.value(w.Omschrijving, loaded, LoadedSoort.value(QStringLiteral("Omschrijving")),
                                    descriptionTyped);
    // In use as the unique index would judge it, by the catalogue's
    // collation, and as the boxes show names: without outer blanks. A name
    // kept as stored is judged by the index alone: another type stored
    // before under the same shown name does not stop an edit of the rest.
    const dao::Database &catalogue = OpenCatalogusDB();
    const bool nameKept = !add && oldName && nameValue.toString() == *oldName;
    int inUse = 0;
    types.setIndex(QStringLiteral("TypeNR"));
    if (types.recordCount() > 0) {
        types.moveFirst();
        while (!types.eof()) {
            const QString other = textOf(types.value(QStringLiteral("TypeText")));
            if ((nameKept ? catalogue.sameText(other, *oldName) : SameName(catalogue, other, name))
                && (!oldName || types.value(QStringLiteral("TypeNR")).toLongLong() != oldNr))
                ++inUse;
            types.moveNext();
        }
    }
    const auto leave = [&w] {
        SoortPending = false;
        w.Soorten->setEnabled(true);
        w.Toevoegen->setChecked(false);
        w.VulTitelLijst();
    };
    if (inUse > 0) {
        platform::MsgBox(GetTaalTekst({339}), platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
        leave();
        return false;
    }

    try {
        if (add) {
            const qint64 nr = NextNumber(types, QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
            types.addNew();
            types.setValue(QStringLiteral("TypeNR"), nr);
        } else {
            if (!seekCurType(types))
                return true;
            types.edit();
        }
        if (onlyMine) {
            for (auto it = mine.cbegin(); it != mine.cend(); ++it)
                types.setValue(it.key(), it.value());
        } else {
            types.setValue(QStringLiteral("TypeText"), nameValue);
            types.setValue(QStringLiteral("Omschrijving"), descriptionValue);
        }
        types.update();
    } catch (const std::exception &e) {
        // Tried once: the same values would fail the same way again. The
        // editor keeps them for the user to mend.
        if (types.editMode() != dao::EditMode::None)
            types.cancelUpdate();
        platform::MsgBox(GetTaalTekst({382}) + QLatin1Char(' ') + FailureText(e),
                         platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
        return false;
    }
    types.moveToLastModified();
    const QString storedName = textOf(types.value(QStringLiteral("TypeText")));
    const QVariant storedDescription = types.value(QStringLiteral("Omschrijving"));
    // A type stored anew is the one the editor holds from now on.
    if (oldName && !found)
        CurTypeNR = QString::number(types.value(QStringLiteral("TypeNR")).toLongLong());
    if (!AddMode(w) || (oldName && !found)) {
        LoadedSoort = StoredRow(types);
        noteTypeShown(w);
    }

    if (listedName) {
        // The row loaded last, found again by its name when the list was
        // rebuilt since.
        int row = ControlTag(w.Omschrijving).toInt() - 1;
        if (row < 0 || row >= w.Soorten->rowCount() || w.Soorten->text(row, 0) != *listedName)
            row = w.Soorten->findRow(*listedName, 0, platform::ListView::Match::Whole);
        if (row >= 0)
            w.Soorten->removeRow(row);
    }
    w.Soorten->addRow(storedDescription.isNull() ? QStringList{storedName}
                                                 : QStringList{storedName, storedDescription.toString()});
    patchBox(w.Soort[0], listedName ? &*listedName : nullptr, storedName, oldNr,
             types.value(QStringLiteral("TypeNR")).toLongLong());
    patchBox(w.Soort[1], listedName ? &*listedName : nullptr, storedName);
    leave();
    return true;
}

void BrowseSoort(FRMKlanto &w, int n)
{
    if (SoortPending)
        SaveSoort(w);
    dao::Recordset &types = OpenCursor(RsTypes);
    if (types.recordCount() == 0)
        return;
    if (!seekCurType(types))
        return;
    const QString name = textOf(types.value(QStringLiteral("TypeText")));
    types.setIndex(QStringLiteral("TypeText"));
    types.seek(u"=", {name});
    if (types.noMatch())
        return;
    for (int i = 0; i < qAbs(n); ++i) {
        if (types.bof() || types.eof())
            break;
        if (n >= 0)
            types.moveNext();
        else
            types.movePrevious();
    }
    if (types.eof())
        types.moveLast();
    if (types.bof())
        types.moveFirst();
    CurTypeNR = QString::number(types.value(QStringLiteral("TypeNR")).toLongLong());
    LoadedSoort = StoredRow(types);
    const QVariant description = types.value(QStringLiteral("Omschrijving"));
    if (!description.isNull())
        w.Omschrijving->setText(description.toString().trimmed());
    const QVariant text = types.value(QStringLiteral("TypeText"));
    if (!text.isNull()) {
        const QSignalBlocker quiet(w.Soort[1]);
        w.Soort[1]->setCurrentText(text.toString());
    }
    noteTypeShown(w);
    SoortPending = false;
    w.Soorten->setEnabled(true);
}

} // namespace editing
