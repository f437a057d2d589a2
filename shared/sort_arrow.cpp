#include "shared/sort_arrow.h"

#include "platform/listview/list_view.h"

#include <QHeaderView>

void ShowListViewColumnHeaderSortIcon(platform::ListView *list, int image, int column)
{
    QHeaderView *header = list->header();
    // The header keeps one arrow; -1 takes it away from every column.
    if (column < 0 || column >= list->columnCount()) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(column, image == kSortIconDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}
