/*
 * Holds the disc entry window's rules as functions of their arguments alone: key filters for the
 * serial number and side boxes, title splitting, row wrapping, scroll values in twips, the rows a
 * table of contents and record give, and converting prices between number and box text.
 */
#include "cd_lookup/grid_rules.h"

#include "platform/text/key_rules.h"

#include "editing/carrier_rules.h"
#include "shared/text_util.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace cdlookup {

namespace {
bool passesAlways(int key) { return platform::IsEditingKey(key); }
} // namespace

int SerieKey(const QString &text, int selStart, int selLength, int key)
{
    if (passesAlways(key))
        return key;
    if (!platform::KeyFits(text, selStart, selLength, key, kSerieNrSize))
        return 0;
    return platform::UpperKey(key);
}

int ZijdeKey(const QString &text, int selLength, int key)
{
    if (passesAlways(key))
        return key;
    if (key < '0' || key > '9')
        return 0;
    // Counts what remains once the selection is replaced: with "12" and nothing selected a third
    // digit gives 3 and is dropped; with both selected it gives 1 and goes in.
    if (text.size() - selLength + 1 > kZijdeLength)
        return 0;
    return key;
}

// Only the first separator splits: "A - B - C" with '-' gives performer "A" and title "B - C".
bool SplitTitle(const QString &text, QChar separator, QString &performer, QString &title)
{
    const qsizetype p = text.indexOf(separator);
    if (p < 0)
        return false;
    title = text.mid(p + 1).trimmed();
    performer = text.left(p).trimmed();
    return true;
}

int NextRow(int k, int n, bool down)
{
    if (down)
        return k < n ? k + 1 : 1;
    return k > 1 ? k - 1 : n;
}

int CentredScroll(std::optional<int> tag, int maximum)
{
    if (!tag)
        return 0;
    // A tag of 3300 gives 3300 - 2887.5 = 412.5, which becomes 412.
    const double v = *tag - kScrollHeight / 2.0;
    if (v < 0)
        return 0;
    if (v > maximum)
        return maximum;
    return int(std::nearbyint(v)); // a half goes to the even neighbour
}

// Top -10 with value 6000 gives 105; top 6000 with value 0 and maximum 3800 gives 3800.
int PagedScroll(int top, int value, int maximum)
{
    if (top < 0)
        return qMax(0, value - kFrameHeight);
    if (top > kFrameHeight)
        return qMin(maximum, value + kFrameHeight);
    return value;
}

int ScrollMaximumFor(int rows) { return rows * kRowStep + 500; }

bool FirstOffsetTooLarge(const QString &tocText)
{
    const QString first = tocText.section(QLatin1Char(' '), 0, 0);
    return first.toDouble() > kTocFirstLimit;
}

QList<TrackRow> RowsFor(const cddb::Toc &toc, const cddb::DiscRecord *record)
{
    const QList<int> lengths = cddb::trackSeconds(toc);
    const int latest = record ? kLatestWithRecord : kLatestWithoutRecord;
    // With a record a 61-minute track (3660 seconds, above 3599) gets length 0.
    const auto length = [&](qsizetype i) {
        const int seconds = i < lengths.size() && i < kMaxLengths ? lengths.at(i) : 0;
        return seconds <= latest ? seconds : 0;
    };
    QList<TrackRow> rows;
    if (!record) {
        for (int i = 0; i < lengths.size(); ++i)
            rows.append(TrackRow{{}, {}, false, length(i), latest});
        return rows;
    }
    const QString discArtist = record->artist.trimmed();
    // With a record the row count follows the record's titles, not the table's tracks; value(i)
    // reads a missing track artist as empty.
    for (int i = 0; i < record->trackTitles.size(); ++i) {
        TrackRow row;
        row.setTexts = true;
        row.title = record->trackTitles.at(i);
        const QString artist = record->trackArtists.value(i);
        row.performer = !artist.isEmpty() ? artist : discArtist;
        row.seconds = length(i);
        row.latest = latest;
        rows.append(row);
    }
    return rows;
}

cddb::DiscRecord WithoutControlCharacters(cddb::DiscRecord r)
{
    // The extended data are free text over lines; the rest fills one-line boxes.
    for (QString *text : {&r.artist, &r.title, &r.year, &r.genre})
        *text = OneLineText(*text);
    for (QString &text : r.trackTitles)
        text = OneLineText(text);
    for (QString &text : r.trackArtists)
        text = OneLineText(text);
    r.extd = ::WithoutControlCharacters(r.extd);
    for (QString &text : r.extt)
        text = ::WithoutControlCharacters(text);
    return r;
}

QString PriceText(double price)
{
    // The carrier editor's cents and digits ("12.", ".57"), written as this
    // box writes a price: a zero before a bare point, no point at the end.
    QString text = PrijsEditText(price);
    // ".57" becomes "0.57", "-.5" becomes "-0.5" and "12." becomes "12".
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point == 0 || (point == 1 && text.startsWith(QLatin1Char('-'))))
        text.insert(point, QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

double PriceOf(const QString &text)
{
    // "12.50 eur" gives 12.5, " +3" gives 3, "eur 12" gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)"));
    const auto m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

} // namespace cdlookup
