/*
 * Keeps the column layout of six lists and the window's outer bounds in the settings store between
 * runs. SaveLayout writes a width ("W") and a position ("P") for each column under LayoutKey, and
 * the four bounds under the program key, all in one batch. RestoreLayout reads these back, clamps
 * the bounds against the screen, shows the window and then applies the bounds. Standaardwaarden
 * deletes the program key, writes the default positions and widths in a batch, and then runs
 * RestoreLayout.
 */
#include "main_window/layout_store.h"

#include "platform/listview/list_view.h"
#include "platform/text/stored_number.h"
#include "shared/regkeys.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kProgramKey = QStringLiteral("Software\\Quarn\\klanto");

// In the settings file's own form whatever the desktop's: the bounds are
// read back in that form only.
QString numberText(double value)
{
    // Whole values below 1e15 are written without a point, so 1440.0 is stored as "1440". Any
    // other value gets 15 significant digits, so 0.5 is stored as "0.5".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

void restoreColumns(platform::ListView *list, const QString &key)
{
    const int count = list->columnCount();
    for (int c = 0; c < count; ++c) {
        const QString n = QString::number(c + 1);
        const QString width = GetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("W") + n);
        if (!width.isEmpty()) {
            const std::optional<double> w = platform::ReadStoredNumber(width);
            // Only widths from 0 to INT_MAX are applied, rounded to the nearest twip; a negative
            // or oversized stored value leaves the column as it is.
            if (w && *w >= 0 && *w <= std::numeric_limits<int>::max())
                list->setColumnWidthTwips(c, int(std::lround(*w)));
        }
        const QString position = GetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("P") + n);
        if (!position.isEmpty()) {
            const std::optional<double> p = platform::ReadStoredNumber(position);
            if (p) {
                // Halves go to the even neighbour, as the stored values' reader always did.
                const double rounded = std::nearbyint(*p);
                // A position outside 1 to the column count is ignored; with 5 columns, a stored 7
                // is dropped.
                if (rounded >= 1 && rounded <= count)
                    list->setColumnPosition(c, int(rounded));
            }
        }
    }
}

} // namespace

// Index 0 gives the program key plus "\tab1", and index 5 gives "\tab6".
QString LayoutKey(int index) { return kProgramKey + QStringLiteral("\\tab") + QString::number(index + 1); }

// "  -12.5cm" gives -12.5 and "1.2.3" gives 1.2. "abc", "." and "" give 0, because no digit is
// found.
double LeadingNumberOf(const QString &text)
{
    int i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits = true;
        else if (ch == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    return ok ? v : 0;
}

void SaveLayout(LayoutWindow &window)
{
    // Some 150 values on a first save: one write of the settings file, not one each.
    RegBatch batch;
    for (int l = 0; l < kLayoutListCount; ++l) {
        platform::ListView *list = window.layoutList(l);
        // A list the window does not supply is skipped, and the other lists still use their own
        // index in the key.
        if (!list)
            continue;
        const QString key = LayoutKey(l);
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString n = QString::number(c + 1);
            SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("W") + n, numberText(list->columnWidthTwips(c)));
            SetRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("P") + n, numberText(list->columnPosition(c)));
        }
    }
    const QRectF bounds = window.outerBoundsTwips();
    SetRegValue(HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("Left"), numberText(bounds.left()));
    SetRegValue(HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("Top"), numberText(bounds.top()));
    SetRegValue(HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("Width"), numberText(bounds.width()));
    SetRegValue(HKEY_LOCAL_MACHINE, kProgramKey, QStringLiteral("Height"), numberText(bounds.height()));
}

void RestoreLayout(LayoutWindow &window)
{
    // The whole column restore runs twice, so a position set early that is shifted by a later
    // column's move gets set again.
    for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; l < kLayoutListCount; ++l)
            if (platform::ListView *list = window.layoutList(l))
                restoreColumns(list, LayoutKey(l));

    const auto read = [](const char *name) {
        return LeadingNumberOf(GetRegValue(HKEY_LOCAL_MACHINE, kProgramKey, QString::fromLatin1(name)));
    };
    double left = read("Left");
    double top = read("Top");
    double width = read("Width");
    double height = read("Height");
    const QSizeF screen = window.screenSizeTwips();
    // Example: with a screen 28800 twips wide, a stored left of 40000 exceeds 31680 and becomes 0.
    if (left > 1.1 * screen.width())
        left = 0;
    if (top > 1.1 * screen.height())
        top = 0;
    if (width > 1.1 * screen.width())
        width = 0;
    if (height > 1.1 * screen.height())
        height = 0;

    window.showWindow();
    // A missing value reads as 0, so it still places the window at 0, while a size of 0 is
    // skipped. A left of -50 is applied; -200 is not.
    if (left > -100)
        window.setOuterLeftTwips(left);
    if (top > -100)
        window.setOuterTopTwips(top);
    // A width of 1000 or less leaves the window's current width unchanged.
    if (width > 1000)
        window.setOuterWidthTwips(width);
    if (height > 1000)
        window.setOuterHeightTwips(height);
}

namespace {

void writeDefaults(LayoutWindow &window)
{
    DeleteRegKey(HKEY_LOCAL_MACHINE, kProgramKey);

    for (int l = 0; l < kLayoutListCount; ++l) {
        platform::ListView *list = window.layoutList(l);
        if (!list)
            continue;
        // Each column gets its creation number as its position, 1 to the count.
        for (int c = 1; c <= list->columnCount(); ++c)
            SetRegValue(HKEY_LOCAL_MACHINE, LayoutKey(l), QStringLiteral("P") + QString::number(c), QString::number(c));
    }
    // One row of default widths per list, in the same index order as layoutList.
    static const QList<QList<int>> widths = {
        {4000, 4000, 500, 800, 800},
        {3600, 2600, 700, 700, 1000, 650, 1500, 1100, 800, 0, 1200, 1200},
        {1000, 9000},
        {6000},
        {2000, 2000, 500, 800, 800, 800, 800},
        {2000, 2000, 500, 800, 800, 800, 800},
    };
    for (int l = 0; l < kLayoutListCount; ++l)
        for (int c = 0; c < widths[l].size(); ++c)
            SetRegValue(HKEY_LOCAL_MACHINE, LayoutKey(l), QStringLiteral("W") + QString::number(c + 1),
                        QString::number(widths[l][c] > 0 ? qMax(widths[l][c], window.leastColumnTwips(l, c))
                                                         : widths[l][c]));
}

} // namespace

void Standaardwaarden(LayoutWindow &window)
{
    {
        RegBatch batch; // written once before it is read back
        writeDefaults(window);
    }
    // This applies the values just written, together with the bounds still stored.
    RestoreLayout(window);
}
