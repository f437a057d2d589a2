// The lists' columns, the first display of a catalogue and the sorting of
// the three sorted lists.

#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/sort_after_fill.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "shared/sort_arrow.h"
#include "shared/taal.h"

using platform::AlignCentre;
using platform::AlignLeft;
using platform::AlignRight;

namespace {

struct Column {
    QList<int> texts;
    int width;
    int alignment = AlignLeft;
};

void build(platform::ListView *list, const QList<Column> &columns)
{
    list->clearColumns();
    for (const Column &c : columns)
        list->addColumn(c.texts.isEmpty() ? QString() : GetTaalTekst(c.texts), c.width, c.alignment);
}

// The purchase-date column sorts by the hidden "YYYYMMDD" column.
constexpr int kDateColumn = 7;
constexpr int kDateKeyColumn = 9;

// A click on a column of a sorted list: the same column again reverses the
// order, another column sorts ascending; the arrow marks the clicked column.
void sortByColumn(platform::ListView *list, int column)
{
    if (column == list->sortKey())
        list->setSortOrder(list->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    else {
        list->setSortOrder(Qt::AscendingOrder);
        list->setSortKey(column);
    }
    ShowListViewColumnHeaderSortIcon(list, kSortIconAscending + (list->sortOrder() == Qt::AscendingOrder ? 0 : 1),
                                     column);
}

} // namespace

void FRMKlanto::SetUpLists()
{
    build(Plaat, {{{130}, 4000}, {{181}, 4000}, {{205}, 500, AlignRight}, {{133}, 800, AlignRight},
                  {{304}, 900, AlignRight}});
    build(Titels, {{{174}, 3700},
                   {{322}, 2600},
                   {{305}, 700},
                   {{306}, 700, AlignCentre},
                   {{307}, 1000, AlignCentre},
                   {{323}, 650, AlignRight},
                   {{324}, 1500},
                   {{50}, 1100, AlignRight},
                   {{304}, 800, AlignRight},
                   {{}, 0},
                   {{64, 2}, 1200, AlignRight},
                   {{64, 222}, 1200, AlignRight}});
    Titels->setColumnSortKey(kDateColumn, kDateKeyColumn);
    build(Soorten, {{{305}, 1000}, {{321}, 9000}});
    build(Plaatsen, {{{324}, 6000}, {{321}, 6000}});
    const QList<Column> treeColumns = {{{130}, 2000},
                                       {{174}, 2000},
                                       {{133}, 500, AlignRight},
                                       {{205}, 800, AlignRight},
                                       {{322}, 800},
                                       {{304}, 800, AlignRight},
                                       {{305}, 800}};
    QList<Column> liedjes = treeColumns;
    liedjes[0].texts = {181};
    build(ListLiedjes, liedjes);
    build(ListPerformers, treeColumns);
    for (platform::ListView *list : {Titels, ListLiedjes, ListPerformers})
        list->setSorted(true);
}

void FRMKlanto::ShowFirstCarrier()
{
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("Titel"));
    VulSoorten();
    if (cd.recordCount() > 0) {
        cd.moveFirst();
        if (!cd.eof()) {
            const QVariant serie = cd.value(QStringLiteral("SerieNR"));
            VulPlaatLijst(serie.isNull() ? QString() : serie.toString());
            BrowseLied(-999);
        }
    }
    Tab->setTag(QStringLiteral("0"));
    Tab->setCurrentPage(0);
}

void FRMKlanto::InitialSorts()
{
    for (platform::ListView *list : {Titels, ListLiedjes, ListPerformers}) {
        // Sorted once, when the order is settled: the descending order in
        // between would otherwise sort the whole list twice for nothing.
        const SortAfterFill once(list);
        list->setSortOrder(Qt::DescendingOrder);
        if (list == Titels)
            Titels_ColumnClick(0);
        else if (list == ListLiedjes)
            ListLiedjes_ColumnClick(0);
        else
            ListPerformers_ColumnClick(0);
    }
}

void FRMKlanto::Titels_ColumnClick(int column) { sortByColumn(Titels, column); }

void FRMKlanto::ListPerformers_ColumnClick(int column) { sortByColumn(ListPerformers, column); }

void FRMKlanto::ListLiedjes_ColumnClick(int column) { sortByColumn(ListLiedjes, column); }
