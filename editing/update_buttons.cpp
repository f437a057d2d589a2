/*
 * Runs the four update buttons by index. The song page reuses the song editor's PageUp handling.
 * The carrier, type and place pages each save a pending edit first and stop when that save
 * refuses. They then load through their list's double-click, refill the titles list and reset the
 * editors.
 */
#include "editing/update_buttons.h"

#include "catalogue/catalogue_state.h"
#include "editing/song_editor.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"

#include <QAction>
#include <QLineEdit>

void Upgrade_Click(FRMKlanto &w, int index)
{
    switch (index) {
    case 0: {
        SongEditor *editor = songEditor(w);
        // No song editor, or a PageUp that the editor does not carry out, leaves the modes as they
        // are.
        if (!editor || !editor->T1_KeyUp(0, Qt::Key_PageUp, 0))
            return;
        if (!AddMode(w))
            w.ResetEditors();
        break;
    }
    case 1: {
        // The save first, so that a refused carrier stops the button here;
        // the list's double-click then only loads.
        if (CdInfoPending && !SaveCdInfo())
            return;
        const QString serie = w.SN->text().trimmed();
        CurSerieNR = serie;
        if (editingHooks().titelsDblClick)
            editingHooks().titelsDblClick();
        w.VulTitelLijst();
        // Set again after the hook and the refill, so that the selection goes by the serial number
        // typed in the SN box.
        CurSerieNR = serie;
        w.SelectCurrentTitel();
        w.Toevoegen->setChecked(false);
        w.ResetEditors();
        break;
    }
    case 2:
        if (SoortPending && !SaveSoort())
            return;
        if (editingHooks().soortenDblClick)
            editingHooks().soortenDblClick();
        w.VulTitelLijst();
        w.Toevoegen->setChecked(false);
        w.ResetEditors();
        break;
    case 3:
        if (PlaatsPending && !SavePlaats())
            return;
        w.Plaatsen_DblClick();
        w.VulTitelLijst();
        w.ResetEditors();
        break;
    default:
        break;
    }
}
