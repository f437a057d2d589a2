/*
 * Switches the add mode for the current page and prepares that page's editor for a new record.
 * Toevoegen_Click picks a handler by the tab's tag. Each handler saves a pending edit first and
 * stops if that save is refused. It then inverts the Toevoegen mark. If the page's list is empty
 * or the mode is now on, it forces the mark on and opens a blank editor; otherwise it resets the
 * editors.
 */
#include "editing/add_mode.h"

#include "catalogue/catalogue_state.h"
#include "editing/carrier_editor.h"
#include "editing/song_editor.h"
#include "editing/song_save.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "shared/taal.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>

SongPosition NextSongPosition(const QString &serie)
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Zijde\", \"NR\" FROM \"Klanto\" WHERE \"SerieNR\" = ? ORDER BY \"Zijde\", \"NR\""),
        {serie});
    SongPosition next;
    // The last row in side-then-number order gives the proposal: a last song at side 2 number 5
    // proposes side 2 number 6. With no rows, 1 and 1 stand.
    if (rs.recordCount() > 0) {
        rs.moveLast();
        next.zijde = rs.value(0).toInt();
        next.nr = rs.value(1).toInt() + 1;
    }
    return next;
}

namespace {

void invert(FRMKlanto &w) { w.Toevoegen->setChecked(!w.Toevoegen->isChecked()); }

void songs(FRMKlanto &w)
{
    if (LiedPending && !SaveLied(w))
        return;
    invert(w);
    // AddMode reads the state after the inversion; an empty list forces the mode on even when the
    // inversion turned it off.
    if (w.Plaat->rowCount() == 0 || AddMode(w)) {
        w.Toevoegen->setChecked(true);
        // An empty list proposes the first song; so does a list whose
        // carrier has no song in the table.
        const SongPosition next = w.Plaat->rowCount() > 0 ? NextSongPosition(CurSerieNR) : SongPosition{};
        {
            const SongFieldsFill fill;
            w.T1[0]->clear();
            w.T1[1]->clear();
            w.T1[2]->setText(QString::number(next.zijde));
            w.T1[3]->setText(QString::number(next.nr));
            w.dtpTijd->setTime(QTime(0, 0, 0));
        }
        w.BeginEditLied(true);
        w.T1[0]->setFocus();
        LiedPending = false;
    } else {
        w.ResetEditors();
    }
}

void carriers(FRMKlanto &w)
{
    if (CdInfoPending && !SaveCdInfo())
        return;
    invert(w);
    if (w.Titels->rowCount() == 0 || AddMode(w)) {
        w.Toevoegen->setChecked(true);
        w.SN->clear();
        w.Titel->clear();
        for (QComboBox *choice : {w.Soort[0], w.Plaats})
            choice->setCurrentIndex(choice->count() == 1 ? 0 : -1);
        w.BeginEditCdInfo(false);
        editing::NoteNewCarrierPrepared(w);
        w.Titel->setFocus();
        w.SN->setFocus();
        w.SN->setToolTip(GetTaalTekst({329}));
    } else {
        w.ResetEditors();
        w.SN->setToolTip(QString());
    }
}

void types(FRMKlanto &w)
{
    if (SoortPending && !SaveSoort())
        return;
    invert(w);
    if (w.Soorten->rowCount() == 0 || AddMode(w)) {
        w.Toevoegen->setChecked(true);
        w.BeginEditSoort(false);
        SoortPending = false;
    } else {
        w.ResetEditors();
    }
}

void places(FRMKlanto &w)
{
    if (PlaatsPending && !SavePlaats())
        return;
    invert(w);
    // Places are counted through their cursor, not through a list widget.
    if (OpenCursor(RsPlaatsen).recordCount() == 0 || AddMode(w)) {
        w.Toevoegen->setChecked(true);
        w.BeginEditPlaats(false);
        PlaatsPending = false;
    } else {
        w.ResetEditors();
    }
}

} // namespace

void Toevoegen_Click(FRMKlanto &w)
{
    // Pages past index 3 have no add mode; for the rest, the tag chooses the handler.
    if (w.Tab->currentPage() > 3)
        return;
    const QString page = w.Tab->tag();
    if (page == QLatin1String("0"))
        songs(w);
    else if (page == QLatin1String("1"))
        carriers(w);
    else if (page == QLatin1String("2"))
        types(w);
    else if (page == QLatin1String("3"))
        places(w);
}
