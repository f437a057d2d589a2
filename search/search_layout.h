#pragma once
// Where the search window puts its rows, result list and progress bar for a
// window size, and the size it keeps at least. Twips throughout.

#include "search/search_rows.h"

#include <QPointF>
#include <QSizeF>

inline constexpr double kSearchMinWidth = 10500;
inline constexpr double kSearchMinHeight = 5000;
inline constexpr double kResultListTop = 3900;

// The size the window springs back to (unchanged when large enough).
QSizeF SearchMinimumSize(QSizeF size);

struct RowPlacement {
    QPointF label;
    QPointF operatorList;
    QPointF firstValue;
    QPointF secondValue;
};

// Top-left corners of a row's controls for a window w twips wide: rows 1 to
// 7 in the left half, 8 to 14 in the right, 400 twips apart from 1100 down.
RowPlacement PlaceRow(int row, int w);
