/*
 * Converts between twips and logical pixels at a widget's DPI, the primary screen's DPI, or 96; at
 * 96 dpi, 720 twips is 48 pixels.
 */
#include "platform/listview/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace platform {

double logicalDpi(const QWidget *widget)
{
    if (widget)
        return widget->logicalDpiX();
    // A core-only application has no screens, so primaryScreen is asked only in a GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInchX();
    }
    return 96.0;
}

int twipsToPixels(double twips, double dpi)
{
    return int(std::lround(twips * dpi / kTwipsPerInch));
}

double pixelsToTwips(int pixels, double dpi)
{
    // A DPI of zero or less gives 0 instead of dividing by it.
    return dpi > 0 ? pixels * kTwipsPerInch / dpi : 0.0;
}

} // namespace platform
