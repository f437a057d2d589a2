#include "editing/carrier_editor.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "catalogue/performers.h"
#include "editing/carrier_rules.h"
#include "editing/changed_meanwhile.h"
#include "editing/performer_choice.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/shown_fields.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include <optional>
#include <tuple>

namespace editing {

namespace {

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
bool flagOf(const QVariant &v) { return !v.isNull() && v.toBool(); }

// Sets a box's text as the program does: no choice of the user is reported.
void setBoxText(QComboBox *box, const QString &text) { box->setCurrentText(text); }

// The carrier under the carriers cursor; empty when it stands on none.
QString serieUnderCursor(dao::Recordset &cd)
{
    try {
        if (cd.bof() || cd.eof())
            return {};
        return textOf(cd.value(QStringLiteral("SerieNR")));
    } catch (const std::exception &) {
        return {};
    }
}

void refuse(const QString &text, unsigned icon = 0)
{
    platform::MsgBox(text, platform::vbOKOnly | icon, GetTaalTekst({137}));
}

// What the user answered about the performers of a carrier's songs.
struct PerformerLine {
    bool asked = false;
    std::optional<QString> one; // the performer chosen; none: several
};

// The songs of the carrier agree on one performer, or the carrier is
// marked as having several: asked before the carrier is written, so that
// nothing is written while the question waits (the window may be closing).
PerformerLine askPerformerLine(FRMKlanto &w, const QString &serie)
{
    QStringList performers;
    dao::Recordset &songs = OpenCursor(RsKlanto);
    songs.setIndex(QStringLiteral("SerieNR"));
    songs.seek(u"=", {serie});
    if (!songs.noMatch()) {
        // The carrier's songs as the catalogue ties them to it.
        const dao::Database &catalogue = OpenCatalogusDB();
        while (!songs.eof() && catalogue.sameText(textOf(songs.value(QStringLiteral("SerieNR"))), serie)) {
            const QVariant p = songs.value(QStringLiteral("Uitvoerder"));
            // A song without any performer value offers nothing to choose.
            if (!p.isNull())
                performers << p.toString();
            songs.moveNext();
        }
    }
    performers = ShrinkPerformerRuns(performers);
    if (performers.size() < 2)
        return {};
    return {true, KiesUitvoerder(performers, QString(), &w)};
}

// The answer carried out on the carrier just written (CurSerieNR).
void applyPerformerLine(const PerformerLine &line)
{
    if (!line.asked)
        return;
    if (line.one) {
        SetUitvoerderForSerie(*line.one);
        return;
    }
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {CurSerieNR});
    if (!cd.noMatch()) {
        cd.edit();
        cd.setValue(QStringLiteral("Multi"), true);
        cd.update();
    }
}

// What the carrier editor's fields show, to tell whether the user typed.
QStringList carrierFields(const FRMKlanto &w)
{
    return {w.SN->text(),
            w.Titel->text(),
            w.Soort[0]->currentText(),
            w.Plaats->currentText(),
            QString::number(w.Multi->checkState()),
            QString::number(w.Reeks->checkState()),
            w.Prijs->text(),
            w.DTPKoopDatum->date().toString(Qt::ISODate)};
}

// The fields as the add mode prepared them last; empty when it did not.
QStringList &preparedNewCarrier()
{
    static QStringList fields;
    return fields;
}

// What the fields show of the stored carrier just put into them or written.
void noteCarrierShown(FRMKlanto &w)
{
    ShownCdInfo.note({w.SN, w.Titel, w.Soort[0], w.Plaats, w.Multi, w.Reeks, w.Prijs, w.DTPKoopDatum});
}

// The carrier under the cursor into the editor's fields.
void showCarrier(FRMKlanto &w, const dao::Recordset &cd)
{
    LoadedCdInfo = StoredRow(cd);
    const QVariant typeNr = cd.value(QStringLiteral("TypeNR"));
    if (!typeNr.isNull()) {
        dao::Recordset &types = OpenCursor(RsTypes);
        types.setIndex(QStringLiteral("TypeNR"));
        types.seek(u"=", {typeNr});
        if (!types.noMatch()) {
            // The entry of this type, also where another reads alike.
            const int entry = w.Soort[0]->findData(types.value(QStringLiteral("TypeNR")).toLongLong());
            if (entry >= 0)
                w.Soort[0]->setCurrentIndex(entry);
        }
    }
    const QString titel = textOf(cd.value(QStringLiteral("Titel")));
    w.Titel->setText(titel);
    w.Multi->setChecked(flagOf(cd.value(QStringLiteral("Multi"))));
    w.Reeks->setChecked(flagOf(cd.value(QStringLiteral("Reeks"))));
    w.L[99]->setText(titel);
    CurSerieNR = textOf(cd.value(QStringLiteral("SerieNR")));
    w.SN->setText(CurSerieNR);
    w.Prijs->setText(PrijsEditText(cd.value(QStringLiteral("Prijs"))));
    const QVariant koop = cd.value(QStringLiteral("KoopDatum"));
    w.DTPKoopDatum->setDate(koop.isNull() ? QDate() : dao::dateOf(koop.toDouble()));
    const QVariant plaatsNr = cd.value(QStringLiteral("PlaatsNR"));
    // The entry of this place chosen, its name shown as the lookups show it.
    w.Plaats->setCurrentIndex(plaatsNr.isNull() ? -1 : w.Plaats->findData(plaatsNr.toLongLong()));
    setBoxText(w.Plaats, plaatsNr.isNull() ? QStringLiteral("?") : GetPlaatsText(plaatsNr.toDouble()));
    noteCarrierShown(w);
}

// The editor open on a stored carrier, as the list's double-click leaves it.
void openStoredCarrier(FRMKlanto &w)
{
    w.ResetEditors();
    w.BeginEditCdInfo(false);
    w.SN->setEnabled(false);
    // The reset enabled the add submenu again; while a stored carrier is
    // open it stays shut.
    w.T11->menuAction()->setEnabled(false);
}

} // namespace

bool AddMode(const FRMKlanto &w) { return w.Toevoegen && w.Toevoegen->isChecked(); }

void NoteNewCarrierPrepared(const FRMKlanto &w) { preparedNewCarrier() = carrierFields(w); }

bool NewCarrierUntyped(const FRMKlanto &w)
{
    return AddMode(w) && !preparedNewCarrier().isEmpty() && carrierFields(w) == preparedNewCarrier();
}

int SelectedRow(const QWidget *widget)
{
    const auto *list = qobject_cast<const platform::ListView *>(widget);
    if (!list)
        return -1;
    const int current = list->currentRow();
    if (current >= 0 && list->isRowSelected(current))
        return current;
    const QList<int> rows = list->selectedRows();
    return rows.isEmpty() ? -1 : *std::min_element(rows.begin(), rows.end());
}

// ---- Fields ---------------------------------------------------------------

void SN_Change(FRMKlanto &) { CdInfoPending = true; }

void SN_KeyPress(FRMKlanto &w, int &code)
{
    code = SerieKeyFor(AddMode(w), code);
    if (code == 0)
        platform::MsgBox(GetTaalTekst({111, 112}), platform::vbOKOnly | platform::vbCritical, GetTaalTekst({137}));
}

void SN_LostFocus(FRMKlanto &w)
{
    if (w.SN->isVisible() && w.SN->text().isEmpty())
        w.SN->setFocus();
}

void Titel_Change(FRMKlanto &w) { w.BeginEditCdInfo(true); }

void Titel_KeyPress(FRMKlanto &w, int &code)
{
    const QLineEdit *t = w.Titel;
    const int selStart = t->hasSelectedText() ? t->selectionStart() : t->cursorPosition();
    code = TitelKeyFor(t->text(), selStart, int(t->selectedText().size()), code);
}

void Titel_LostFocus(FRMKlanto &w)
{
    // A focus the window system refuses (hidden or disabled box) is let be.
    if (w.SN->text().isEmpty()) {
        if (w.SN->isVisible() && w.SN->isEnabled())
            w.SN->setFocus();
    } else if (w.Titel->text().isEmpty()) {
        if (w.Titel->isVisible() && w.Titel->isEnabled())
            w.Titel->setFocus();
    }
}

void CarrierFieldChanged(FRMKlanto &w) { w.BeginEditCdInfo(true); }

// ---- Loading ----------------------------------------------------------------

void Titels_DblClick(FRMKlanto &w)
{
    // A refused save keeps what the user typed: nothing is loaded over it.
    if (CdInfoPending && !SaveCdInfo(w))
        return;
    if (w.Titels->rowCount() == 0)
        return;
    w.T11->menuAction()->setEnabled(false);
    const int row = SelectedRow(w.Titels);
    const QString serie = row >= 0 ? w.Titels->text(row, 1) : QString();
    if (serie.isEmpty())
        return;

    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {serie});
    if (cd.noMatch()) {
        // The fields still show the carrier opened before: opened on them,
        // the editor would write them into a carrier the user did not open.
        LoadedCdInfo.clear();
        ShownCdInfo.forget();
        CdInfoPending = false;
        w.ResetEditors();
        TellRecordGone(w.Titels->text(row, 0) + QStringLiteral(", ") + serie);
        return;
    }
    showCarrier(w, cd);
    CdInfoPending = false;
    openStoredCarrier(w);
}

// ---- Saving -----------------------------------------------------------------

bool SaveCdInfo(FRMKlanto &w)
{
    const SaveRunning running;
    bool add = AddMode(w);
    // The current carrier changes only when one is stored: a refused new
    // carrier leaves the songs page on the carrier it showed.
    const QString typedSerie = w.SN->text();
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {typedSerie});
    const bool found = !cd.noMatch();
    // The carrier the editor loaded, when it is the one the serial number names.
    const bool loaded = !add && LoadedFor(LoadedCdInfo, {{QStringLiteral("SerieNR"), typedSerie}});
    const bool editing = !add;
    // A carrier the editor did not load under this serial number is written
    // into by no one: the typing is not dropped unseen either.
    if (!add && !loaded) {
        refuse(GetTaalTekst({379}), platform::vbCritical);
        return false;
    }
    if (!add && !found) {
        const QString name = textOf(LoadedCdInfo.value(QStringLiteral("Titel"))) + QStringLiteral(", ") + typedSerie;
        switch (AskDeletedMeanwhile(name)) {
        case Meanwhile::Store:
            add = true;
            break;
        case Meanwhile::Show:
            LoadedCdInfo.clear();
            CdInfoPending = false;
            w.ResetEditors();
            return true;
        case Meanwhile::GoOn:
            return false;
        }
    }
    // A field the user did not change is not written (nor judged): a
    // carrier the editor loaded keeps what is stored in it now.
    const bool onlyMine = loaded && found && !add;
    const auto mine = [onlyMine](const QWidget *field) { return !onlyMine || !ShownCdInfo.asShown(field); };
    // Stored again after another program deleted it: a field the user left
    // alone gives what was loaded, also what its box cannot show.
    const bool storedAgain = loaded && add;
    const auto asLoaded = [storedAgain](const QWidget *field) { return storedAgain && ShownCdInfo.asShown(field); };

    if (add || found) {
        const QString serie = w.SN->text().trimmed();
        const QString titel = w.Titel->text().trimmed();
        const QString typeText = w.Soort[0]->currentText();
        const QString plaatsText = w.Plaats->currentText();
        if (serie.isEmpty() || titel.isEmpty() || typeText.isEmpty() || plaatsText.isEmpty()) {
            refuse(GetTaalTekst({58, 59}));
            return false;
        }
        // What the table would refuse is told before anything is written.
        if (add) {
            cd.seek(u"=", {serie});
            if (!cd.noMatch()) {
                refuse(GetTaalTekst({384}) + QLatin1Char(' ') + serie, platform::vbCritical);
                return false;
            }
        }
        // The entry chosen in the list, else the record the typed name finds.
        QVariant typeNr;
        if (mine(w.Soort[0]) && !asLoaded(w.Soort[0])) {
            typeNr = ChosenEntry(w.Soort[0]);
            if (!typeNr.isValid()) {
                const QString named = GetTypeNr(typeText);
                if (named == QLatin1String("?")) {
                    refuse(GetTaalTekst({305}) + QLatin1Char(' ') + typeText + QLatin1Char(' ') + GetTaalTekst({383}),
                           platform::vbCritical);
                    return false;
                }
                typeNr = named.toLongLong();
            }
        }
        QVariant plaatsNr;
        if (mine(w.Plaats) && !asLoaded(w.Plaats)) {
            plaatsNr = ChosenEntry(w.Plaats);
            if (!plaatsNr.isValid()) {
                const qint32 named = GetPlaatsNr(plaatsText);
                if (named < 0) {
                    refuse(GetTaalTekst({324}) + QLatin1Char(' ') + plaatsText + QLatin1Char(' ') + GetTaalTekst({383}),
                           platform::vbCritical);
                    return false;
                }
                plaatsNr = named;
            }
        }

        const QDate koop = w.DTPKoopDatum->date();
        // A carrier that had no price, its box left empty, still has none.
        const bool noPrice = loaded && LoadedCdInfo.value(QStringLiteral("Prijs")).isNull()
                             && w.Prijs->text().trimmed().isEmpty();
        const std::initializer_list<std::tuple<QWidget *, const char *, QVariant>> fields{
            {w.Titel, "Titel", titel},
            {w.Multi, "Multi", w.Multi->checkState() != Qt::Unchecked},
            {w.Reeks, "Reeks", w.Reeks->checkState() != Qt::Unchecked},
            {w.Soort[0], "TypeNR", typeNr},
            {w.Plaats, "PlaatsNR", plaatsNr},
            {w.DTPKoopDatum, "KoopDatum", koop.isValid() ? QVariant(dao::toDateValue(koop)) : QVariant()},
            {w.Prijs, "Prijs", noPrice ? QVariant() : QVariant(PrijsValue(w.Prijs->text()))},
        };
        QVariantMap values;
        for (const auto &[field, column, typed] : fields)
            if (mine(field))
                values.insert(QString::fromLatin1(column),
                              asLoaded(field) ? LoadedCdInfo.value(QString::fromLatin1(column)) : typed);

        // Asked only where another program changed a field the user changed
        // too, to something else.
        if (onlyMine && ChangedSince(LoadedCdInfo, cd) && Clash(LoadedCdInfo, cd, values)) {
            const QString name = textOf(cd.value(QStringLiteral("Titel"))) + QStringLiteral(", ")
                                 + textOf(cd.value(QStringLiteral("SerieNR")));
            switch (AskChangedMeanwhile(name)) {
            case Meanwhile::Store:
                break;
            case Meanwhile::Show:
                showCarrier(w, cd);
                openStoredCarrier(w);
                return false;
            case Meanwhile::GoOn:
                return false;
            }
        }
        const PerformerLine line =
            w.Multi->checkState() == Qt::Unchecked ? askPerformerLine(w, serie) : PerformerLine{};

        cd.setIndex(QStringLiteral("SerieNR"));
        cd.seek(u"=", {add ? serie : typedSerie});
        try {
            if (add) {
                cd.addNew();
                cd.setValue(QStringLiteral("SerieNR"), serie);
            } else {
                cd.edit();
            }
            for (auto v = values.cbegin(); v != values.cend(); ++v)
                cd.setValue(v.key(), v.value());
            cd.update();
        } catch (const std::exception &e) {
            if (cd.editMode() != dao::EditMode::None)
                cd.cancelUpdate();
            // A serial number another program took meanwhile is told as any in use.
            const auto *error = dynamic_cast<const dao::Error *>(&e);
            if (error && error->number() == dao::err::Duplicate)
                refuse(GetTaalTekst({384}) + QLatin1Char(' ') + serie, platform::vbCritical);
            else
                refuse(GetTaalTekst({382}) + QLatin1Char(' ') + FailureText(e), platform::vbCritical);
            return false;
        }
        cd.moveToLastModified();
        // The current carrier is the one stored, without the blanks it was typed with.
        CurSerieNR = textOf(cd.value(QStringLiteral("SerieNR")));
        applyPerformerLine(line);

        // The list mirrors the written carrier in one row at its end: its
        // own row goes, whichever row is selected now.
        if (editing) {
            const dao::Database &catalogue = OpenCatalogusDB();
            for (int row = w.Titels->rowCount() - 1; row >= 0; --row)
                if (catalogue.sameText(w.Titels->text(row, 1), typedSerie)) {
                    w.Titels->removeRow(row);
                    break;
                }
        }
        const double prijs = cd.value(QStringLiteral("Prijs")).toDouble();
        const QString storedType = GetTypeText(cd.value(QStringLiteral("TypeNR")).toDouble());
        w.Titels->addRow({textOf(cd.value(QStringLiteral("Titel"))), textOf(cd.value(QStringLiteral("SerieNR"))),
                          storedType,
                          flagOf(cd.value(QStringLiteral("Reeks"))) ? QStringLiteral("X") : QString(),
                          flagOf(cd.value(QStringLiteral("Multi"))) ? QStringLiteral("X") : QString(),
                          PrijsPatternCell(prijs, QLocale::system().decimalPoint().at(0)),
                          GetPlaatsText(cd.value(QStringLiteral("PlaatsNR")).toDouble())});
    }

    if (editing)
        w.Titels->setEnabled(true);
    // Stepping starts from the carrier just written, which is now the one
    // the editor holds.
    if (add || found) {
        dao::Recordset &again = OpenCursor(RsCdInfo);
        again.setIndex(QStringLiteral("SerieNR"));
        again.seek(u"=", {w.SN->text().trimmed()});
        if (editing && !again.noMatch()) {
            LoadedCdInfo = StoredRow(again);
            noteCarrierShown(w);
        }
    }
    CdInfoPending = false;
    return true;
}

// ---- Stepping -----------------------------------------------------------------

void BrowseCdInfoByPageKey(FRMKlanto &w, int key)
{
    if (key != kPageUp && key != kPageDown)
        return;
    if (CdInfoPending && !SaveCdInfo(w))
        return;
    if (key == kPageUp) {
        BrowseCdInfo(w, +1);
        if (AddMode(w)) {
            w.SN->clear();
            w.Titel->clear();
            w.Soort[0]->setCurrentIndex(-1);
            NoteNewCarrierPrepared(w);
        } else {
            w.ResetEditors();
        }
    } else {
        w.Toevoegen->setChecked(false);
        BrowseCdInfo(w, -1);
        w.ResetEditors();
        w.SN->setEnabled(false);
    }
}

void BrowseCdInfo(FRMKlanto &w, int step)
{
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    const QString start = serieUnderCursor(cd);
    if (AddMode(w))
        return;
    if (cd.recordCount() == 0 || start.isEmpty())
        return;

    // Title order; carriers that share a title follow each other by serial
    // number, so a step always moves past them.
    dao::Recordset order = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"SerieNR\" FROM \"CdInfo\" ORDER BY \"Titel\", \"SerieNR\""));
    QStringList series;
    while (!order.eof()) {
        series << textOf(order.value(0));
        order.moveNext();
    }
    int from = -1;
    const dao::Database &catalogue = OpenCatalogusDB();
    for (int i = 0; i < series.size() && from < 0; ++i)
        if (catalogue.sameText(series.at(i), start))
            from = i;
    const int to = SteppedIndex(int(series.size()), from, step);
    if (to < 0)
        return;

    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {series.at(to)});
    if (cd.noMatch())
        return;
    const QVariant serie = cd.value(QStringLiteral("SerieNR"));
    const QVariant titel = cd.value(QStringLiteral("Titel"));
    const QVariant multi = cd.value(QStringLiteral("Multi"));
    const QVariant reeks = cd.value(QStringLiteral("Reeks"));
    const QVariant typeNr = cd.value(QStringLiteral("TypeNR"));
    if (!serie.isNull()) {
        CurSerieNR = serie.toString();
        w.SN->setText(CurSerieNR);
    }
    if (!titel.isNull())
        w.Titel->setText(titel.toString());
    if (!multi.isNull())
        w.Multi->setChecked(multi.toBool());
    if (!reeks.isNull())
        w.Reeks->setChecked(reeks.toBool());
    if (!typeNr.isNull()) {
        dao::Recordset &types = OpenCursor(RsTypes);
        types.setIndex(QStringLiteral("TypeNR"));
        types.seek(u"=", {typeNr});
        if (!types.noMatch())
            setBoxText(w.Soort[0], textOf(types.value(QStringLiteral("TypeText"))));
    }
    // The carrier stepped to is where the next step starts.
    cd.seek(u"=", {serie});
    if (!cd.noMatch()) {
        LoadedCdInfo = StoredRow(cd);
        noteCarrierShown(w);
    }
    CdInfoPending = false;
    w.Titels->setEnabled(true);
}

} // namespace editing
