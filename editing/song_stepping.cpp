#include "editing/song_stepping.h"

#include "catalogue/catalogue_state.h"
#include "editing/song_editor.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"

#include <QLineEdit>
#include <QTimeEdit>

namespace {

const QString kKeyIndex = QStringLiteral("Serie_Zijde_NR");

// Whether the cursor stands on a song of the carrier, its serial number
// compared as the catalogue compares it (its songs may spell it otherwise).
bool onCarrier(const dao::Recordset &songs, const QString &serie)
{
    if (songs.bof() || songs.eof())
        return false;
    const QVariant v = songs.value(QStringLiteral("SerieNR"));
    return !v.isNull() && OpenCatalogusDB().sameText(v.toString(), serie);
}

} // namespace

void BrowseLied(FRMKlanto &w, int n)
{
    dao::Recordset &songs = OpenCursor(RsKlanto);
    if (songs.recordCount() == 0)
        return;
    songs.setIndex(kKeyIndex);
    if (CurSerieNR.isEmpty())
        return;
    songs.seek(u"=", {CurSerieNR, LeadingNumber(CurZijde), LeadingNumber(CurNR)});
    bool found = !songs.noMatch();

    // Stepping starts only from the song shown; a key that names no song
    // (moved, deleted, never chosen) starts at the carrier's first song.
    if (found) {
        for (int step = 0; step < qAbs(n); ++step) {
            if (n > 0) {
                songs.moveNext();
                if (!onCarrier(songs, CurSerieNR)) {
                    songs.seek(u">", {CurSerieNR, 0, 0});
                    found = !songs.noMatch();
                    break;
                }
            } else {
                songs.movePrevious();
                if (!onCarrier(songs, CurSerieNR)) {
                    songs.seek(u"<", {CurSerieNR, 999, 0});
                    found = !songs.noMatch();
                    break;
                }
            }
        }
    }
    if (!found || !onCarrier(songs, CurSerieNR)) {
        // The carrier's first song in side and number order.
        songs.seek(u"=", {CurSerieNR});
        found = !songs.noMatch();
    }
    if (!found)
        return;
    LoadedLied = StoredRow(songs);

    // In add mode the typed boxes stay; the time is the song's.
    ShowStoredSong(w, songs, !AddMode(w));
    CurZijde = w.T1[2]->text();
    CurNR = w.T1[3]->text();
    w.BeginEditLied(false);
    LiedPending = false;
    w.Plaat->setEnabled(true);
}
