// The lists' columns, the first display of a catalogue and the sorting of
// the three sorted lists.

#include "catalogue/catalogue_state.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "main_window/sort_after_fill.h"
#include "platform/db/dao_types.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "shared/sort_arrow.h"
#include "shared/taal.h"

#include <QDate>
#include <QHeaderView>
#include <QStyle>
#include <QTime>
#include <cmath>

using platform::AlignCentre;
using platform::AlignLeft;
using platform::AlignRight;

namespace {

struct Column {
    QList<int> texts;
    int width;
    int alignment = AlignLeft;
    // The widest values the column typically shows in a fixed form (a time,
    // a price, a date, a count); none for free text.
    QStringList samples = {};
};

// Whole pixels a column needs for its header (with the sort arrow where the
// header shows one) and for its typical values, in the list's own font.
int neededPixels(const platform::ListView *list, int column, const QStringList &samples)
{
    int need = list->header()->sectionSizeHint(column);
    // A cell keeps the focus frame's margin and a pixel clear on either side.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (const QString &sample : samples)
        need = qMax(need, list->fontMetrics().horizontalAdvance(sample) + 2 * margin);
    return need;
}

// The width in twips that shows the column whole: its designed width or
// more; a hidden column stays hidden.
int fittedTwips(const platform::ListView *list, int column, const QStringList &samples)
{
    const int design = list->columnWidthTwips(column);
    if (design <= 0)
        return design;
    const double twips = neededPixels(list, column, samples) * platform::kTwipsPerInch / platform::logicalDpi(list);
    return qMax(design, int(std::ceil(twips - 1e-9)));
}

void build(platform::ListView *list, const QList<Column> &columns, bool sorted = false)
{
    list->clearColumns();
    list->setSorted(sorted);
    // A sorted list's headers show the arrow: room for it in every column.
    if (sorted)
        list->header()->setSortIndicatorShown(true);
    for (const Column &c : columns) {
        const int column = list->addColumn(c.texts.isEmpty() ? QString() : GetTaalTekst(c.texts), c.width, c.alignment);
        list->setColumnWidthTwips(column, fittedTwips(list, column, c.samples));
    }
}

QString priceSample() { return PrijsCell(9999.99); }
QString dateSample() { return DatumCell(dao::toDateValue(QDate(2000, 12, 28))); }

QList<Column> plaatColumns()
{
    return {{{130}, 4000},
            {{181}, 4000},
            {{205}, 500, AlignRight, {QStringLiteral("99")}},
            {{133}, 800, AlignRight, {QStringLiteral("9999")}},
            {{304}, 900, AlignRight, {TijdText(0)}}};
}

QList<Column> titelsColumns()
{
    return {{{174}, 3700},
            {{322}, 2600},
            {{305}, 700},
            {{306}, 700, AlignCentre, {QStringLiteral("X")}},
            {{307}, 1000, AlignCentre, {QStringLiteral("X")}},
            {{323}, 650, AlignRight, {priceSample()}},
            {{324}, 1500},
            {{50}, 1100, AlignRight, {dateSample()}},
            {{304}, 800, AlignRight, {TijdText(0)}},
            {{}, 0},
            {{64, 2}, 1200, AlignRight, {QStringLiteral("9999")}},
            {{64, 222}, 1200, AlignRight, {QStringLiteral("99")}}};
}

QList<Column> treeColumns(bool liedjes)
{
    QList<Column> columns = {{{130}, 2000},
                             {{174}, 2000},
                             {{133}, 500, AlignRight, {QStringLiteral("9999")}},
                             {{205}, 800, AlignRight, {QStringLiteral("99")}},
                             {{322}, 800},
                             {{304}, 800, AlignRight, {TijdText(0)}},
                             {{305}, 800}};
    if (liedjes) {
        columns[0].texts = {181};
        // The title tree shows a time in the locale's own form.
        columns[5].samples << TijdLocale(dao::toDateValue(QTime(12, 59, 59)));
    }
    return columns;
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
    build(Plaat, plaatColumns());
    build(Titels, titelsColumns(), true);
    Titels->setColumnSortKey(kDateColumn, kDateKeyColumn);
    build(Soorten, {{{305}, 1000}, {{321}, 9000}});
    build(Plaatsen, {{{324}, 6000}, {{321}, 6000}});
    build(ListLiedjes, treeColumns(true), true);
    build(ListPerformers, treeColumns(false), true);
}

int FRMKlanto::LeastColumnTwips(const platform::ListView *list, int column) const
{
    QList<Column> columns;
    if (list == Plaat)
        columns = plaatColumns();
    else if (list == Titels)
        columns = titelsColumns();
    else if (list == ListLiedjes || list == ListPerformers)
        columns = treeColumns(list == ListLiedjes);
    const QStringList samples = column >= 0 && column < columns.size() ? columns.at(column).samples : QStringList();
    const double twips = neededPixels(list, column, samples) * platform::kTwipsPerInch / platform::logicalDpi(list);
    return int(std::ceil(twips - 1e-9));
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
