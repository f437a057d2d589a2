#include "editing/song_save.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/performers.h"
#include "editing/changed_meanwhile.h"
#include "editing/song_editor.h"
#include "editing/song_stepping.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/shown_fields.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "shared/failure_text.h"
#include "shared/taal.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

namespace {

const QString kKeyIndex = QStringLiteral("Serie_Zijde_NR");

QString t(std::initializer_list<int> numbers) { return GetTaalTekst(numbers); }

void critical(int text) { platform::MsgBox(t({text}), platform::vbOKOnly | platform::vbCritical, t({109})); }

// A refused save: the typing stays in the editor, which stays open and
// pending, so that nothing that asked for the save can drop it.
bool refused(FRMKlanto &w)
{
    w.BeginEditLied(true);
    QWidget *focus = w.focusWidget();
    bool inEditor = false;
    for (QLineEdit *box : w.T1)
        inEditor = inEditor || box == focus;
    if (!inEditor && w.T1[0]->isVisible())
        w.T1[0]->setFocus();
    return false;
}

// Side and number as they are stored: a side of 0 or less is side 1.
int storedZijde(const FRMKlanto &w)
{
    const int zijde = LeadingNumber(w.T1[2]->text());
    return zijde > 0 ? zijde : 1;
}

// A number the boxes cannot type (below 0) came from the stored song and stays.
int storedNr(const FRMKlanto &w) { return LeadingNumber(w.T1[3]->text()); }

// Whether the row the editor loaded is the song it was loaded from.
bool loadedSongShown()
{
    return editing::LoadedFor(LoadedLied, {{QStringLiteral("SerieNR"), CurSerieNR},
                                          {QStringLiteral("Zijde"), LeadingNumber(CurZijde)},
                                          {QStringLiteral("NR"), LeadingNumber(CurNR)}});
}

// A box the user left as it was loaded keeps the stored value, whatever the
// box made of it; only what the user changed meets the editor's rules.
bool keptAsLoaded(const FRMKlanto &w, int index)
{
    return !AddMode(w) && loadedSongShown() && SongBoxAsShown(w, index);
}

QVariant zijdeToStore(const FRMKlanto &w)
{
    return keptAsLoaded(w, 2) ? LoadedLied.value(QStringLiteral("Zijde")) : QVariant(storedZijde(w));
}

QVariant nrToStore(const FRMKlanto &w)
{
    return keptAsLoaded(w, 3) ? LoadedLied.value(QStringLiteral("NR")) : QVariant(storedNr(w));
}

QVariantList newKey(const FRMKlanto &w) { return {CurSerieNR, zijdeToStore(w), nrToStore(w)}; }

// The fields of the song the editor loaded that the user changed, with
// what each gives the record; a field left alone is not written.
QVariantMap songChanges(const FRMKlanto &w)
{
    QVariantMap mine;
    ShownLied.changed(mine, w.T1[0], QStringLiteral("Lied"), w.T1[0]->text());
    ShownLied.changed(mine, w.T1[1], QStringLiteral("Uitvoerder"), w.T1[1]->text());
    ShownLied.changed(mine, w.T1[2], QStringLiteral("Zijde"), storedZijde(w));
    ShownLied.changed(mine, w.T1[3], QStringLiteral("NR"), storedNr(w));
    ShownLied.changed(mine, w.dtpTijd, QStringLiteral("Tijd"), TijdValue(w.dtpTijd));
    return mine;
}

} // namespace

int PerformerQuestionText() { return 380; }

bool SaveLied(FRMKlanto &w)
{
    const SaveRunning running;
    if (!LiedPending)
        return true;
    dao::Recordset &songs = OpenCursor(RsKlanto);
    songs.setIndex(kKeyIndex);
    songs.seek(u"=", {CurSerieNR, LeadingNumber(CurZijde), LeadingNumber(CurNR)});
    const bool oldFound = !songs.noMatch();
    const bool adding = AddMode(w);

    // Nothing is written into a song the editor did not load: the one it
    // loaded is gone, or the key names another.
    if (!adding && (!oldFound || !loadedSongShown())) {
        critical(341);
        return refused(w);
    }
    if (!adding && loadedSongShown() && editing::ChangedSince(LoadedLied, songs)
        && editing::Clash(LoadedLied, songs, songChanges(w))) {
        switch (editing::AskChangedMeanwhile(songs.value(QStringLiteral("Lied")).toString())) {
        case editing::Meanwhile::Store:
            break;
        case editing::Meanwhile::Show:
            BrowseLied(w, 0);
            return false;
        case editing::Meanwhile::GoOn:
            return refused(w);
        }
    }
    if (adding) {
        w.VulAlfabetBoom(w.TreePerformer, t({301}));
        w.VulAlfabetBoom(w.TreeSongs, t({300}));
        w.Plaat->clearRows();
        // The carrier is the one shown, CurSerieNR: titles are not unique,
        // so the title above the list cannot tell which carrier it is.
        if (!w.T1[2]->text().isEmpty() && !w.T1[3]->text().isEmpty()) {
            songs.setIndex(kKeyIndex);
            songs.seek(u"=", newKey(w));
            if (!songs.noMatch()) {
                critical(340);
                w.VulPlaatLijst(CurSerieNR);
                return refused(w);
            }
        }
        if (!StoreLied(w)) {
            w.VulPlaatLijst(CurSerieNR);
            return refused(w);
        }
        // Ready for the next song of the carrier.
        dao::Recordset &cd = OpenCursor(RsCdInfo);
        cd.setIndex(QStringLiteral("SerieNR"));
        cd.seek(u"=", {CurSerieNR});
        const bool multi = !cd.noMatch() && cd.value(QStringLiteral("Multi")).toBool();
        w.T1[0]->clear();
        if (multi)
            w.T1[1]->clear();
        w.T1[3]->setText(QString::number(LeadingNumber(w.T1[3]->text()) + 1));
        w.dtpTijd->setTime(QTime(0, 0, 0));
        w.VulPlaatLijst(CurSerieNR);
    } else {
        w.Plaat->clearRows();
        const bool stored = StoreLied(w);
        w.VulPlaatLijst(CurSerieNR);
        if (!stored)
            return refused(w);
    }
    w.UpdateCarrierFigures(CurSerieNR);
    w.ResetEditors();
    LiedPending = false;
    w.Plaat->setEnabled(true);
    return true;
}

bool StoreLied(FRMKlanto &w)
{
    const bool adding = AddMode(w);
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    bool carrierFound = false;
    bool multi = false;
    if (!CurSerieNR.isEmpty()) {
        cd.seek(u"=", {CurSerieNR});
        carrierFound = !cd.noMatch();
        multi = carrierFound && cd.value(QStringLiteral("Multi")).toBool();
    }

    if (w.T1[0]->text().isEmpty() || w.T1[2]->text().isEmpty() || w.T1[3]->text().isEmpty()) {
        platform::MsgBox(t({144, 145}), platform::vbOKOnly);
        return false;
    }
    // A song belongs to a carrier that exists.
    if (adding && !carrierFound) {
        critical(379);
        return false;
    }

    dao::Recordset &songs = OpenCursor(RsKlanto);
    songs.setIndex(kKeyIndex);
    songs.seek(u"=", newKey(w));
    if (!songs.noMatch()) {
        const QString zijde = QString::number(songs.value(QStringLiteral("Zijde")).toLongLong());
        const QString nr = QString::number(songs.value(QStringLiteral("NR")).toLongLong());
        if (zijde != CurZijde || nr != CurNR) {
            platform::MsgBox(t({340}), platform::vbOKOnly);
            return false;
        }
    }

    if (adding) {
        songs.addNew();
        songs.setValue(QStringLiteral("SerieNR"), CurSerieNR);
    } else {
        songs.seek(u"=", {CurSerieNR, LeadingNumber(CurZijde), LeadingNumber(CurNR)});
        if (songs.noMatch()) {
            critical(341);
            return false;
        }
        songs.edit();
    }

    bool allSongs = false;
    dao::Database &db = OpenCatalogusDB();
    try {
        if (keptAsLoaded(w, 0)) {
            // Left alone: not written, what is stored now stays.
        } else {
            if (w.T1[0]->text() == QLatin1String("?")) {
                const SongFieldsFill fill;
                w.T1[0]->setText(QStringLiteral("??"));
            }
            songs.setValue(QStringLiteral("Lied"), w.T1[0]->text());
        }

        // Against the performer the user was shown: one another program
        // stored meanwhile is no change of the user's.
        const bool loaded = !adding && loadedSongShown();
        const QVariant stored =
            loaded ? LoadedLied.value(QStringLiteral("Uitvoerder")) : songs.value(QStringLiteral("Uitvoerder"));
        if (!adding && !stored.isNull() && !multi && !db.sameText(stored.toString(), w.T1[1]->text())) {
            allSongs = platform::MsgBox(t({PerformerQuestionText()}),
                                        platform::vbYesNo | platform::vbInformation, QStringLiteral("Klanto"))
                       == platform::vbYes;
        }
        if (!keptAsLoaded(w, 1))
            songs.setValue(QStringLiteral("Uitvoerder"), w.T1[1]->text());
        if (!keptAsLoaded(w, 2))
            songs.setValue(QStringLiteral("Zijde"), storedZijde(w));
        if (!keptAsLoaded(w, 3))
            songs.setValue(QStringLiteral("NR"), storedNr(w));
        // A time the picker cannot hold (beyond its range, finer than a
        // second, none at all) stays as stored until the user sets one.
        const bool timeKept = loaded && SongTimeAsShown(w);
        if (!timeKept)
            songs.setValue(QStringLiteral("Tijd"), TijdValue(w.dtpTijd));
        // After Yes the song and the carrier's other songs get the performer
        // together: cut short in between, the carrier would be left half
        // changed.
        if (allSongs)
            db.beginTrans();
        songs.update();
        songs.moveToLastModified();
        if (allSongs) {
            SetUitvoerderForSerie(w.T1[1]->text());
            db.commitTrans();
        }
    } catch (const dao::Error &e) {
        // Refused by the catalogue (a pasted text too long, a side out of
        // range): nothing is written and the typing stays.
        if (songs.editMode() != dao::EditMode::None)
            songs.cancelUpdate();
        if (db.transactionDepth() > 0) {
            try {
                db.rollback();
            } catch (const dao::Error &) {
            }
        }
        // A key another program took meanwhile is told as any key in use.
        platform::MsgBox(e.number() == dao::err::Duplicate ? t({340}) : FailureText(e),
                         platform::vbOKOnly | platform::vbCritical, t({109}));
        return false;
    }
    return true;
}
