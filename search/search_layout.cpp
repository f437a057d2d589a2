/*
 * Clamps the window to its minimum size and places each condition row's four controls, in twips.
 */
#include "search/search_layout.h"

#include <QSizeF>

QSizeF SearchMinimumSize(QSizeF size)
{
    if (size.width() < kSearchMinWidth)
        size.setWidth(kSearchMinWidth);
    if (size.height() < kSearchMinHeight)
        size.setHeight(kSearchMinHeight);
    return size;
}

RowPlacement PlaceRow(int row, int w)
{
    const double x = row <= 7 ? 0 : w / 2.0;
    const int line = row <= 7 ? row : row - 7;
    const double top = 400.0 * line + 700;
    return {{x, top}, {x + 1500, top}, {x + 2300, top}, {x + 3700, top}};
}
