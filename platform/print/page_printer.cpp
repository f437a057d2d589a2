/*
 * Keeps the font, orientation, print position and document state, and turns print, line and
 * newPage calls into a device's protected primitives. ensureDocument starts a document on the
 * first output, output breaks pages, and endDoc and killDoc reset the state. pagePrinter gives the
 * installed printer or one QtPagePrinter made on first use.
 */
#include "platform/print/page_printer.h"

#include "platform/print/qt_page_printer.h"

#include <QStringList>
#include <cmath>
#include <memory>

namespace platform::print {

namespace {

// CRLF becomes LF before the split, so a trailing newline adds an empty line: "a\n" counts as two
// lines.
QStringList linesOf(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

PagePrinter *installed = nullptr;

} // namespace

PagePrinter::PagePrinter() = default;
PagePrinter::~PagePrinter() = default;

void PagePrinter::setFontSize(double points)
{
    // Zero, negative, NaN and infinite sizes are ignored.
    if (points > 0 && std::isfinite(points))
        font_.size = points;
}

double PagePrinter::width() const { return pageSize(orientation_).width(); }
double PagePrinter::height() const { return pageSize(orientation_).height(); }

void PagePrinter::setOrientation(int orientation)
{
    if (orientation == Portrait || orientation == Landscape)
        orientation_ = Orientation(orientation);
}

double PagePrinter::textWidth(const QString &text) const
{
    double widest = 0;
    for (const QString &l : linesOf(text))
        widest = std::max(widest, measure(font_, l).width());
    return widest;
}

double PagePrinter::textHeight(const QString &text) const
{
    // Line height times line count: three lines of 240 twips give 720.
    return measure(font_, QString()).height() * double(linesOf(text).size());
}

double PagePrinter::zoneWidth() const
{
    // A print zone is fourteen average characters wide.
    return 14.0 * averageCharWidth(font_);
}

void PagePrinter::ensureDocument()
{
    if (active_)
        return;
    beginDocument(orientation_);
    active_ = true;
    page_ = 1;
}

void PagePrinter::output(const QString &text)
{
    ensureDocument();
    const double lineHeight = measure(font_, QString()).height();
    // A line that would run past the bottom goes to the top of a new page;
    // a line at the very top is printed even when the page is too short.
    if (y_ > 0 && y_ + lineHeight > height()) {
        beginPage(orientation_);
        ++page_;
        y_ = 0;
    }
    // Empty text draws nothing, but it can still break the page and it still advances x by its
    // measured width.
    if (!text.isEmpty())
        drawText(QPointF(x_, y_), font_, text);
    x_ += measure(font_, text).width();
}

void PagePrinter::print(const QList<PrintItem> &items)
{
    ensureDocument();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PrintItem &item = items.at(i);
        output(item.text);
        if (item.sep == Sep::Comma) {
            const double zone = zoneWidth();
            if (zone > 0)
                x_ = (std::floor(x_ / zone + 1e-9) + 1) * zone;
        }
    }
    // Only an End after the last item, or an empty list, ends the line.
    if (items.isEmpty() || items.last().sep == Sep::End) {
        x_ = 0;
        y_ += measure(font_, QString()).height();
    }
}

void PagePrinter::line(double x1, double y1, double x2, double y2)
{
    ensureDocument();
    drawLine(QPointF(x1, y1), QPointF(x2, y2));
    x_ = x2;
    y_ = y2;
}

void PagePrinter::newPage()
{
    if (!active_) {
        // The first call opens the document already on page 1, so no second page is begun.
        ensureDocument();
    } else {
        beginPage(orientation_);
        ++page_;
    }
    x_ = 0;
    y_ = 0;
}

void PagePrinter::endDoc()
{
    if (!active_)
        return;
    // The state is reset first: a device that fails here must not leave a
    // half-ended document behind for the next command.
    active_ = false;
    page_ = 0;
    x_ = 0;
    y_ = 0;
    endDocument();
}

void PagePrinter::killDoc()
{
    if (!active_)
        return;
    active_ = false;
    page_ = 0;
    x_ = 0;
    y_ = 0;
    // The same reset as endDoc, but the device discards the document.
    abortDocument();
}

PagePrinter &pagePrinter()
{
    if (installed)
        return *installed;
    // Made on the first call that finds no installed printer, and kept after an uninstalled
    // printer falls back to it.
    static std::unique_ptr<QtPagePrinter> standard;
    if (!standard)
        standard = std::make_unique<QtPagePrinter>();
    return *standard;
}

void setPagePrinter(PagePrinter *printer) { installed = printer; }

bool choosePrinter(QWidget *parent, const std::function<void(const QString &file)> &refused)
{
    // Only a QtPagePrinter offers the dialog, so any other installed printer gives false.
    if (auto *qt = dynamic_cast<QtPagePrinter *>(&pagePrinter()))
        return qt->choosePrinter(parent, refused);
    return false;
}

} // namespace platform::print
