// What the lists do on clicks, double-clicks, keys and the right button.

#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/shown_fields.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimeEdit>
#include <QTreeWidgetItem>

namespace {

// The row a double-click or a key acts on: the current row when it is
// selected, else the first selected row; -1 when none is selected.
int actedRow(const platform::ListView *list)
{
    const int current = list->currentRow();
    if (current >= 0 && list->isRowSelected(current))
        return current;
    const QList<int> rows = list->selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

} // namespace

void FRMKlanto::Plaat_DblClick()
{
    // The clicked song by its key: the save refills the list.
    const int clicked = actedRow(Plaat);
    const QVariant clickedZijde = clicked >= 0 ? Plaat->rowItem(clicked)->data(0, kPlaatZijdeRole) : QVariant();
    const QVariant clickedNr = clicked >= 0 ? Plaat->rowItem(clicked)->data(0, kPlaatNrRole) : QVariant();
    // A refused song stays in the editor.
    if (LiedPending && !SaveLied())
        return;
    // The song opened is changed by its save, never stored as a new one.
    Toevoegen->setChecked(false);
    if (Plaat->rowCount() == 0)
        return;
    if (clicked >= 0) {
        for (int r = 0; r < Plaat->rowCount(); ++r) {
            const QTreeWidgetItem *item = Plaat->rowItem(r);
            if (item->data(0, kPlaatZijdeRole) == clickedZijde && item->data(0, kPlaatNrRole) == clickedNr) {
                if (!Plaat->isRowSelected(r) || Plaat->currentRow() != r) {
                    Plaat->clearSelection();
                    Plaat->setRowSelected(r, true);
                    Plaat->setCurrentRow(r);
                }
                break;
            }
        }
    }
    const int row = actedRow(Plaat);
    if (row < 0)
        return;
    const QString serie = CurSerieNR;
    // The song's key as stored: the cells show side and number cut to four.
    const QTreeWidgetItem *item = Plaat->rowItem(row);
    CurZijde = QString::number(item->data(0, kPlaatZijdeRole).toLongLong());
    CurNR = QString::number(item->data(0, kPlaatNrRole).toLongLong());
    if (!serie.isEmpty()) {
        dao::Recordset &songs = OpenCursor(RsKlanto);
        songs.setIndex(QStringLiteral("Serie_Zijde_NR"));
        songs.seek(u"=", {serie, LeadingNumber(CurZijde), LeadingNumber(CurNR)});
        if (songs.noMatch()) {
            // The fields still show the song opened before: opened on them,
            // the editor would hold a song the user did not open.
            LoadedLied.clear();
            ShownLied.forget();
            LiedPending = false;
            ResetEditors();
            TellRecordGone(item->text(0));
            return;
        }
        BrowseLied(0);
        BeginEditLied(false);
        LiedPending = false;
    }
    for (int i = 0; i <= 4; ++i)
        L[i]->show();
    for (QLineEdit *t : T1)
        t->show();
    dtpTijd->show();
    Plaat->setEnabled(true);
}

void FRMKlanto::Plaatsen_DblClick()
{
    if (PlaatsPending && !SavePlaats())
        return;
    const int row = actedRow(Plaatsen);
    if (row < 0)
        return;
    const QString name = Plaatsen->text(row, 0);
    if (!name.isEmpty()) {
        dao::Recordset &places = OpenCursor(RsPlaatsen);
        places.setIndex(QStringLiteral("PlaatsText"));
        places.seek(u"=", {name});
        if (places.noMatch()) {
            // The boxes still show the place opened before: opened on them,
            // the editor would write them into a place the user did not open.
            LoadedPlaats.clear();
            ShownPlaats.forget();
            PlaatsPending = false;
            ResetEditors();
            TellRecordGone(name);
            return;
        }
        {
            CurPlaatsNR = places.value(QStringLiteral("PlaatsNR")).toDouble();
            LoadedPlaats = StoredRow(places);
            TXTPlaats->setText(places.value(QStringLiteral("PlaatsText")).toString());
            const QVariant description = places.value(QStringLiteral("PlaatsOmschrijving"));
            TXTomschrPlaats->setText(description.isNull() ? QString() : description.toString());
            ShownPlaats.note({TXTPlaats, TXTomschrPlaats});
            SetControlTag(TXTPlaats, QString::number(row + 1));
            PlaatsPending = false;
            ResetEditors();
        }
        TXTPlaats->show();
        TXTomschrPlaats->show();
        L[14]->show();
        L[13]->show();
        BeginEditPlaats(false);
    }
    Plaatsen->setEnabled(false);
}

void FRMKlanto::Titels_ItemClick()
{
    try {
        const QList<int> rows = Titels->selectedRows();
        if (rows.size() == 1) {
            Tab->setPageEnabled(0, true);
            CurSerieNR = Titels->text(rows.first(), 1);
        } else {
            Tab->setPageEnabled(0, false);
        }
    } catch (const std::exception &) {
    }
}

void FRMKlanto::Plaat_KeyDown(int key)
{
    // The list is refilled with the next carrier's songs: the song the
    // editor holds is saved first, into its own carrier (a refused one
    // stays, and the list with it).
    if ((key == Qt::Key_F5 || key == Qt::Key_F8) && LiedPending && !SaveLied())
        return;
    const int n = Titels->rowCount();
    const int r = actedRow(Titels);
    if (r < 0 || n == 0)
        return;
    int current = r;
    if (key == Qt::Key_F5 || key == Qt::Key_F8) {
        Titels->setRowSelected(r, false);
        current = key == Qt::Key_F5 ? (r == 0 ? n - 1 : r - 1) : (r == n - 1 ? 0 : r + 1);
        Titels->setRowSelected(current, true);
        Titels->setCurrentRow(current);
    }
    Titels->ensureRowVisible(current);
    if (key == Qt::Key_F5 || key == Qt::Key_F8) {
        CurSerieNR = Titels->text(current, 1);
        VulPlaatLijst(CurSerieNR);
    }
}

void FRMKlanto::Plaat_KeyPress(int character)
{
    if (character == 8 && editingHooks().wissenClick)
        editingHooks().wissenClick();
}

void FRMKlanto::goToSong(QString serie, QString titel)
{
    // Leaving for the songs page would drop an edit the editors still hold;
    // while one is pending its page stays the only one open.
    if (LiedPending || CdInfoPending || SoortPending || PlaatsPending)
        return;
    CurSerieNR = serie;
    VulPlaatLijst(CurSerieNR);
    Tab->setCurrentPage(0);
    ResetEditors();
    SelectLiedInPlaat(titel);
    LiedPending = false;
}

void FRMKlanto::ListPerformers_DblClick()
{
    const int row = actedRow(ListPerformers);
    if (row < 0)
        return;
    goToSong(ListPerformers->text(row, 4), ListPerformers->text(row, 0));
}

void FRMKlanto::ListLiedjes_DblClick()
{
    const int row = actedRow(ListLiedjes);
    if (row < 0)
        return;
    // The title these rows are recordings of, whatever node is selected now.
    goToSong(ListLiedjes->text(row, 4), listedTitle_);
}

void FRMKlanto::Bewerken_Click()
{
    switch (Tab->currentPage()) {
    case 0:
        Plaat_DblClick();
        break;
    case 1:
        if (editingHooks().titelsDblClick)
            editingHooks().titelsDblClick();
        break;
    case 2:
        if (editingHooks().soortenDblClick)
            editingHooks().soortenDblClick();
        break;
    case 3:
        Plaatsen_DblClick();
        break;
    default:
        break;
    }
}

void FRMKlanto::showPopup(platform::ListView *list, Qt::MouseButton button, QPoint position)
{
    if (button != Qt::RightButton)
        return;
    Menu->popup(list->viewport()->mapToGlobal(position));
}
