#include "quarn_x_dll/list_printer.h"

#include <QList>

namespace quarnx {

using platform::print::PagePrinter;
using platform::print::Sep;

namespace {

struct Columns {
    int n = 0;
    QList<int> shownAt;  // display position 1..n -> column index
    QList<double> edge;  // E(0)..E(n)
    double total = 0;
};

Columns tableOf(const platform::ListContents &list, int maxColumns)
{
    Columns t;
    t.n = list.columnCount();
    if (t.n > maxColumns)
        throw ListShapeError("the list has more columns than can be printed");
    t.shownAt.fill(-1, t.n + 1);
    for (int k = 0; k < t.n; ++k) {
        const int p = list.columnPosition(k);
        if (p < 1 || p > t.n || t.shownAt.at(p) != -1)
            throw ListShapeError("the list's column positions are not 1 to n");
        t.shownAt[p] = k;
        t.total += list.columnWidthTwips(k);
    }
    t.edge.fill(0, t.n + 1);
    for (int p = 1; p <= t.n; ++p)
        t.edge[p] = t.edge[p - 1] + list.columnWidthTwips(t.shownAt.at(p));
    return t;
}

// Prints text in the band [left, right) aligned like the column.
void printInBand(PagePrinter &printer, const QString &text, double left, double right, int alignment)
{
    const QString shown = cutToWidth(printer, text, right - left);
    const double w = printer.textWidth(shown);
    switch (alignment) {
    case platform::AlignRight: printer.setCurrentX(right - w); break;
    case platform::AlignCentre: printer.setCurrentX(left + (right - left - w) / 2); break;
    default: printer.setCurrentX(left); break;
    }
    printer.print(shown, Sep::Semicolon);
}

void printHeader(PagePrinter &printer, const platform::ListContents &list, const Columns &t)
{
    printer.setFontUnderline(true);
    for (int p = 1; p <= t.n; ++p) {
        const int c = t.shownAt.at(p);
        printInBand(printer, list.columnText(c), t.edge.at(p - 1), t.edge.at(p), list.columnAlignment(c));
    }
    printer.setFontUnderline(false);
    printer.print();
    printer.print();
}

} // namespace

QString cutToWidth(const PagePrinter &printer, const QString &text, double width)
{
    if (text.isEmpty() || printer.textWidth(text) <= width)
        return text;
    // Cutting whole characters from the end until the rest fits gives the
    // longest fitting beginning; widths grow with length, so search for it.
    QList<qsizetype> cuts; // prefix lengths that end on a character boundary
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            cuts.append(i);
    qsizetype lo = 0;               // cuts[lo] fits (the empty text always does)
    qsizetype hi = cuts.size() - 1; // answer in [lo, hi]
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (printer.textWidth(text.left(cuts.at(mid))) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(cuts.at(lo));
}

void drukKolomKoppen(PagePrinter &printer, const platform::ListContents &list, int maxColumns)
{
    const Columns t = tableOf(list, maxColumns);
    printHeader(printer, list, t);
}

void drukListView(PagePrinter &printer, const platform::ListContents &list, bool all, std::int16_t kop)
{
    const Columns t = tableOf(list, kMaxColumnsDruk);

    // Measured against the portrait width whatever the orientation left
    // behind by an earlier, failed call: a list that fits a portrait page is
    // printed in portrait, any wider one in landscape.
    printer.setOrientation(platform::print::Portrait);
    printer.setOrientation(t.total > printer.width() ? platform::print::Landscape : platform::print::Portrait);

    if (kop != 0)
        printHeader(printer, list, t);

    double lastRowY = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
        if (!all && !list.isRowSelected(r))
            continue;
        // A row that no longer fits breaks the page here, before its cells.
        printer.print(QStringLiteral(" "), Sep::Semicolon);
        printer.setCurrentX(0);
        if (printer.currentY() < lastRowY && kop == -1)
            printHeader(printer, list, t);
        for (int p = 1; p <= t.n; ++p) {
            const int c = t.shownAt.at(p);
            printInBand(printer, list.text(r, c), t.edge.at(p - 1), t.edge.at(p), list.columnAlignment(c));
        }
        lastRowY = printer.currentY();
        printer.print();
    }
    printer.endDoc();
    printer.setOrientation(platform::print::Portrait);
}

} // namespace quarnx
