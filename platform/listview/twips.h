#pragma once
// Twips (1/1440 inch) against logical pixels.

#include <QtGlobal>

class QWidget;

namespace platform {

inline constexpr double kTwipsPerInch = 1440.0;

// Logical dots per inch of the widget's screen (of the primary screen
// without a widget); 96 when no screen exists.
double logicalDpi(const QWidget *widget = nullptr);

// Rounded to the nearest pixel.
int twipsToPixels(double twips, double dpi);
double pixelsToTwips(int pixels, double dpi);

inline int twipsToPixels(double twips, const QWidget *widget = nullptr)
{
    return twipsToPixels(twips, logicalDpi(widget));
}
inline double pixelsToTwips(int pixels, const QWidget *widget = nullptr)
{
    return pixelsToTwips(pixels, logicalDpi(widget));
}

} // namespace platform
