#include "editing/place_editor.h"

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
#include <QLineEdit>
#include <QSignalBlocker>
#include <optional>

namespace editing {

namespace {

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// What the fields show of the stored place just put into them or written.
void notePlaceShown(FRMKlanto &w) { ShownPlaats.note({w.TXTPlaats, w.TXTomschrPlaats}); }

void reportFailedStore(const std::exception &e)
{
    platform::MsgBox(GetTaalTekst({382}) + QLatin1Char(' ') + FailureText(e),
                     platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
}

} // namespace

void TXTPlaats_Change(FRMKlanto &w) { w.BeginEditPlaats(true); }
void TXTomschrPlaats_Change(FRMKlanto &w) { w.BeginEditPlaats(true); }

void TXTPlaats_KeyPress(FRMKlanto &w, int &code)
{
    const QLineEdit *e = w.TXTPlaats;
    if (!LengthRuleAccepts(int(platform::CharacterCount(e->text())), int(platform::CharacterCount(e->selectedText())), code, kNaamSize))
        code = 0;
}

void Plaats_Change(FRMKlanto &w) { w.BeginEditCdInfo(true); }
void Plaats_Click(FRMKlanto &w) { w.BeginEditCdInfo(true); }

void Plaats_LostFocus(FRMKlanto &w)
{
    QComboBox *box = w.Plaats;
    QString name = box->currentText();
    if (name.isEmpty())
        return;
    // A name longer than the table holds is offered as its first 15 characters.
    if (!platform::FitsCharacters(name, kNaamSize)) {
        name = platform::LeftCharacters(name, kNaamSize);
        box->setCurrentText(name);
    }
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    if (SeekName(places, OpenCatalogusDB(), QStringLiteral("PlaatsText"), name))
        return;
    if (platform::MsgBox(name + QLatin1Char(' ') + GetTaalTekst({104}), platform::vbYesNo) != platform::vbYes) {
        box->setCurrentText(QString());
        return;
    }
    const qint64 nr = NextNumber(places, QStringLiteral("PlaatsNR"), QStringLiteral("PlaatsNR"));
    try {
        places.addNew();
        places.setValue(QStringLiteral("PlaatsNR"), nr);
        places.setValue(QStringLiteral("PlaatsText"), name);
        places.update();
    } catch (const std::exception &e) {
        if (places.editMode() != dao::EditMode::None)
            places.cancelUpdate();
        reportFailedStore(e);
        return;
    }
    w.VulPlaatsen();
    // The carrier keeps the place it was given.
    const QSignalBlocker quiet(box);
    box->setCurrentText(name);
}

bool SavePlaats(FRMKlanto &w)
{
    const SaveRunning running;
    const QString typed = w.TXTPlaats->text();
    if (typed.isEmpty()) {
        platform::MsgBox(GetTaalTekst({381}), platform::vbOKOnly);
        return false;
    }
    bool add = AddMode(w);
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    places.setIndex(QStringLiteral("PlaatsNR"));
    places.seek(u"=", {CurPlaatsNR});
    const bool found = !places.noMatch();
    // The place the editor opened, when it is the one CurPlaatsNR names.
    const bool loaded = !add && LoadedFor(LoadedPlaats, {{QStringLiteral("PlaatsNR"), qint64(CurPlaatsNR)}});
    std::optional<QString> oldName;
    qint64 oldNr = 0;
    // Nothing is written into a place the editor did not open.
    if (!add && !loaded)
        return true;
    if (!found && !add) {
        // Deleted by another program since it was opened.
        const QString name = textOf(LoadedPlaats.value(QStringLiteral("PlaatsText")));
        switch (AskDeletedMeanwhile(name)) {
        case Meanwhile::Store:
            // Stored anew under a new number, in place of the old name in the views.
            add = true;
            oldName = name;
            oldNr = LoadedPlaats.value(QStringLiteral("PlaatsNR")).toLongLong();
            break;
        case Meanwhile::Show:
            PlaatsPending = false;
            LoadedPlaats.clear();
            w.ResetEditors();
            return true;
        case Meanwhile::GoOn:
            return false;
        }
    }
    // In add mode every place counts in the name test.
    if (found && !add) {
        oldName = textOf(places.value(QStringLiteral("PlaatsText")));
        oldNr = places.value(QStringLiteral("PlaatsNR")).toLongLong();
    }
    // The name the lists show for it: the one the editor loaded, whatever
    // another program renamed it to meanwhile.
    std::optional<QString> listedName = oldName;
    if (oldName && loaded)
        listedName = textOf(LoadedPlaats.value(QStringLiteral("PlaatsText")));

    const QString name = platform::LeftCharacters(typed, kNaamSize);
    const QString description = platform::LeftCharacters(w.TXTomschrPlaats->text(), kOmschrijvingSize);
    // A field left as the stored place showed it keeps the stored value (a
    // description without one stays without); a new place takes what the
    // user sees, and nothing from the description box while it is hidden
    // (the add mode shows the name box alone).
    // A place the editor opened takes only what the user changed: the rest
    // stays as stored now, also what another program stored meanwhile.
    const bool onlyMine = found && loaded && !add;
    QVariantMap mine;
    if (onlyMine) {
        ShownPlaats.changed(mine, w.TXTPlaats, QStringLiteral("PlaatsText"), name);
        ShownPlaats.changed(mine, w.TXTomschrPlaats, QStringLiteral("PlaatsOmschrijving"), description);
        // Asked only where another program changed a field the user changed
        // too, to something else.
        if (ChangedSince(LoadedPlaats, places) && Clash(LoadedPlaats, places, mine)) {
            switch (AskChangedMeanwhile(textOf(places.value(QStringLiteral("PlaatsText"))))) {
            case Meanwhile::Store:
                break;
            case Meanwhile::Show:
                LoadedPlaats = StoredRow(places);
                w.TXTPlaats->setText(textOf(places.value(QStringLiteral("PlaatsText"))));
                w.TXTomschrPlaats->setText(textOf(places.value(QStringLiteral("PlaatsOmschrijving"))));
                notePlaceShown(w);
                w.BeginEditPlaats(false);
                return false;
            case Meanwhile::GoOn:
                return false;
            }
        }
    }
    const QVariant nameValue =
        onlyMine ? mine.value(QStringLiteral("PlaatsText"), places.value(QStringLiteral("PlaatsText")))
                 : ShownPlaats.value(w.TXTPlaats, loaded, LoadedPlaats.value(QStringLiteral("PlaatsText")), name);
    const QVariant descriptionValue =
        add && !loaded ? NewRecordValue(w.TXTomschrPlaats, description)
                       : ShownPlaats.value(w.TXTomschrPlaats, loaded,
                                           LoadedPlaats.value(QStringLiteral("PlaatsOmschrijving")), description);
    // In use as the unique index would judge it, by the catalogue's
    // collation, and as the boxes show names: without outer blanks. A name
    // kept as stored is judged by the index alone: another place stored
    // before under the same shown name does not stop an edit of the rest.
    const dao::Database &catalogue = OpenCatalogusDB();
    const bool nameKept = !add && oldName && nameValue.toString() == *oldName;
    int inUse = 0;
    if (places.recordCount() > 0) {
        places.moveFirst();
        while (!places.eof()) {
            const QString other = textOf(places.value(QStringLiteral("PlaatsText")));
            if ((nameKept ? catalogue.sameText(other, *oldName) : SameName(catalogue, other, name))
                && (!oldName || places.value(QStringLiteral("PlaatsNR")).toLongLong() != oldNr))
                ++inUse;
            places.moveNext();
        }
    }
    const auto leave = [&w] {
        PlaatsPending = false;
        w.Plaatsen->setEnabled(true);
        w.Toevoegen->setChecked(false);
    };
    if (inUse > 0) {
        platform::MsgBox(GetTaalTekst({339}), platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
        leave();
        return false;
    }

    try {
        if (add) {
            const qint64 nr = NextNumber(places, QStringLiteral("PlaatsNR"), QStringLiteral("PlaatsNR"));
            places.addNew();
            places.setValue(QStringLiteral("PlaatsNR"), nr);
        } else {
            places.setIndex(QStringLiteral("PlaatsNR"));
            places.seek(u"=", {CurPlaatsNR});
            if (places.noMatch())
                return true;
            places.edit();
        }
        if (onlyMine) {
            for (auto it = mine.cbegin(); it != mine.cend(); ++it)
                places.setValue(it.key(), it.value());
        } else {
            places.setValue(QStringLiteral("PlaatsText"), nameValue);
            places.setValue(QStringLiteral("PlaatsOmschrijving"), descriptionValue);
        }
        places.update();
    } catch (const std::exception &e) {
        // Tried once: the same values would fail the same way again. The
        // editor keeps them for the user to mend.
        if (places.editMode() != dao::EditMode::None)
            places.cancelUpdate();
        reportFailedStore(e);
        return false;
    }
    places.moveToLastModified();
    const QString storedName = textOf(places.value(QStringLiteral("PlaatsText")));
    const QVariant storedDescription = places.value(QStringLiteral("PlaatsOmschrijving"));
    // A place stored anew is the one the editor holds from now on.
    if (oldName && !found)
        CurPlaatsNR = places.value(QStringLiteral("PlaatsNR")).toDouble();
    if (!AddMode(w) || (oldName && !found)) {
        LoadedPlaats = StoredRow(places);
        notePlaceShown(w);
    }

    const QSignalBlocker quiet(w.Plaats);
    const QString shown = w.Plaats->currentText();
    if (listedName) {
        // The row opened last, found again by its name when the list was
        // rebuilt since.
        int row = ControlTag(w.TXTPlaats).toInt() - 1;
        if (row < 0 || row >= w.Plaatsen->rowCount() || w.Plaatsen->text(row, 0) != *listedName)
            row = w.Plaatsen->findRow(*listedName, 0, platform::ListView::Match::Whole);
        if (row >= 0)
            w.Plaatsen->removeRow(row);
        // The carrier's choice by the entry's record: another may read alike.
        const int entry = w.Plaats->findData(oldNr);
        if (entry >= 0)
            w.Plaats->removeItem(entry);
    }
    w.Plaatsen->addRow(storedDescription.isNull() ? QStringList{storedName}
                                                  : QStringList{storedName, storedDescription.toString()});
    w.Plaats->addItem(storedName, places.value(QStringLiteral("PlaatsNR")).toLongLong());
    w.Plaats->setCurrentText(listedName && shown == *listedName ? storedName : shown);
    leave();
    return true;
}

} // namespace editing
