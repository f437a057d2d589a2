// Page switching: menus, add mode, the tree lists and the focus follow the
// current page.

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"

#include <QAction>
#include <QMenu>

void FRMKlanto::Tab_Click(int previousPage)
{
    const int p = Tab->currentPage();
    if (previousPage == p || p < 0)
        return;
    Temp11->menuAction()->setVisible(p < 2);
    Temp10->setVisible(p < 2);
    Toevoegen->setChecked(false);
    ListLiedjes->clearRows();
    ListPerformers->clearRows();
    listedTitle_.clear();
    Tab->setTag(QString::number(p));
    ListPerformers->setVisible(p == 4);
    ListLiedjes->setVisible(p == 5);
    DrukTab[0]->setVisible(false);
    switch (p) {
    case 0:
        if (IsCatalogusOpen())
            VulPlaatLijst(CurSerieNR);
        if (isVisible() && Plaat->isEnabled())
            Plaat->setFocus();
        break;
    case 1:
        SelectCurrentTitel();
        DrukTab[0]->setVisible(true);
        break;
    case 2:
        if (isVisible() && Soorten->isEnabled())
            Soorten->setFocus();
        break;
    case 3:
        if (isVisible() && Plaatsen->isEnabled())
            Plaatsen->setFocus();
        break;
    default:
        break;
    }
    // Only the current page's lists take part in the Tab-key order.
    const auto tabStop = [](QWidget *w, bool on) { w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); };
    tabStop(Plaat, p == 0);
    tabStop(Titels, p == 1);
    tabStop(Soorten, p == 2);
    tabStop(Plaatsen, p == 3);
    tabStop(ListPerformers, p == 4);
    tabStop(TreePerformer, p == 4);
    tabStop(ListLiedjes, p == 5);
    tabStop(TreeSongs, p == 5);
}

void FRMKlanto::StepPage(int direction)
{
    const int count = Tab->count();
    const int from = Tab->currentPage();
    if (count == 0 || from < 0)
        return;
    // A page the edit modes keep shut is passed over, as it is for a click:
    // leaving the editor's page would drop its pending edit.
    for (int step = 1; step < count; ++step) {
        const int page = ((from + direction * step) % count + count) % count;
        if (Tab->isPageEnabled(page)) {
            Tab->setCurrentPage(page);
            return;
        }
    }
}
