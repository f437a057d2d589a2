#pragma once
// The window's layout kept from one run to the next: width and display
// position of every column of the six lists (settings "tab1" to "tab6",
// values "W"/"P" and the column's creation number) and the window's outer
// bounds in twips ("Left", "Top", "Width", "Height").

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace platform {
class ListView;
}

inline constexpr int kLayoutListCount = 6;

// The window as the layout routines need it.
class LayoutWindow {
public:
    virtual ~LayoutWindow() = default;
    // The lists in the order of their settings keys: Plaat, Titels, Soorten,
    // Plaatsen, ListPerformers, ListLiedjes (index 0 is "tab1").
    virtual platform::ListView *layoutList(int index) = 0;
    // Outer position and size in twips.
    virtual QRectF outerBoundsTwips() const = 0;
    virtual void setOuterLeftTwips(double left) = 0;
    virtual void setOuterTopTwips(double top) = 0;
    virtual void setOuterWidthTwips(double width) = 0;
    virtual void setOuterHeightTwips(double height) = 0;
    virtual QSizeF screenSizeTwips() const = 0;
    virtual void showWindow() = 0;
    // The least width, in twips, that shows a column's header and typical
    // value in the window's font; 0 where the window does not measure.
    virtual int leastColumnTwips(int index, int column)
    {
        Q_UNUSED(index);
        Q_UNUSED(column);
        return 0;
    }
};

// The settings key of list index 0 to 5.
QString LayoutKey(int index);

// Writes every column's width and position and the window's bounds.
// Failures are passed over.
void SaveLayout(LayoutWindow &window);

// Applies the stored columns (two passes, so that positions settle) and
// bounds: a position or size beyond 1.1 screens becomes 0; a position is
// applied above -100 twips, a size above 1,000. Shows the window before
// the bounds are applied. Values that are no number are passed over.
void RestoreLayout(LayoutWindow &window);

// The default column layout: the program's key is deleted when it has no
// subkeys, every column gets its creation order and the default widths (or
// the least width its header and typical value need, where that is more),
// and the stored layout is applied again.
void Standaardwaarden(LayoutWindow &window);

// The number at the start of a text: leading blanks skipped, an optional
// sign, digits and at most one "."; 0 when there is none.
double LeadingNumberOf(const QString &text);
