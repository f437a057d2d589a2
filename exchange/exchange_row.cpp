#include "exchange/exchange_row.h"

#include "exchange/csv_dialect.h"
#include "exchange/song_time.h"

#include "catalogue/field_sizes.h"
#include "platform/text/characters.h"

#include "main_window/list_format.h"
#include "platform/db/dao_types.h"
#include "shared/text_util.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <limits>

QString TijdForm(const std::optional<double> &tijd) { return tijd ? TijdText(*tijd) : QString(); }

QString DatumForm(const std::optional<double> &datum)
{
    return datum ? DatumCell(QVariant(*datum)).trimmed() : QString();
}

QString NumberForm(qint64 n)
{
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(n < 0 ? -n : n) + QLatin1Char(' ');
}

namespace {

// Whole parts of a text split at a separator; empty when a part is not all digits.
QList<int> wholeParts(const QString &text, QChar separator)
{
    QList<int> parts;
    const QStringList pieces = text.trimmed().split(separator);
    for (const QString &piece : pieces) {
        const QString p = piece.trimmed();
        if (p.isEmpty() || p.size() > 4)
            return {};
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        parts.append(p.toInt());
    }
    return parts;
}

} // namespace

namespace {

// The texts the regional settings put before or after a 12-hour time,
// those of the program's start; none where the two are not told apart.
struct DayHalves {
    QString am;
    QString pm;
};

const DayHalves &dayHalves()
{
    static const DayHalves halves = [] {
        const QLocale locale = QLocale::system();
        DayHalves h{locale.amText().trimmed(), locale.pmText().trimmed()};
        if (h.am.isEmpty() || h.pm.isEmpty() || h.am.compare(h.pm, Qt::CaseInsensitive) == 0)
            return DayHalves{};
        return h;
    }();
    return halves;
}

// Takes the AM or PM text off either end of the text: 1 for AM, 2 for PM,
// 0 when it has neither. White space between it and the time (a blank, a
// no-break space) goes with it.
int takeDayHalf(QString &text)
{
    const DayHalves &halves = dayHalves();
    if (halves.am.isEmpty())
        return 0;
    // The longer text first, should one end the other.
    const bool amFirst = halves.am.size() >= halves.pm.size();
    const std::pair<const QString *, int> order[2] = {{amFirst ? &halves.am : &halves.pm, amFirst ? 1 : 2},
                                                       {amFirst ? &halves.pm : &halves.am, amFirst ? 2 : 1}};
    for (const auto &[half, which] : order) {
        if (text.size() > half->size() && text.endsWith(*half, Qt::CaseInsensitive)) {
            text.chop(half->size());
            text = text.trimmed();
            return which;
        }
        if (text.size() > half->size() && text.startsWith(*half, Qt::CaseInsensitive)) {
            text.remove(0, half->size());
            text = text.trimmed();
            return which;
        }
    }
    return 0;
}

// A whole part of a time: one to four digits, blanks around them allowed.
std::optional<int> timePart(const QString &piece)
{
    const QString p = piece.trimmed();
    if (p.isEmpty() || p.size() > 4)
        return std::nullopt;
    for (const QChar c : p)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return p.toInt();
}

} // namespace

double WholeSecondTime(double value)
{
    if (!std::isfinite(value))
        return value;
    // As the database counts days: before 1899-12-30 the day counts down
    // while the time of day still counts up.
    const double whole = std::trunc(value);
    const qint64 seconds = qMin<qint64>(std::llround(std::fabs(value - whole) * 86400.0), kLastSecondOfDay);
    return value < 0 ? whole - double(seconds) / 86400.0 : whole + double(seconds) / 86400.0;
}

std::optional<double> ParseTijd(const QString &text)
{
    QString t = text.trimmed();
    const int half = takeDayHalf(t);
    const QChar separator = TimeSeparator();
    const QStringList pieces = t.split(separator);
    if (pieces.size() < 2 || pieces.size() > 3)
        return std::nullopt;
    const std::optional<int> hours = timePart(pieces.at(0));
    const std::optional<int> minutes = timePart(pieces.at(1));
    if (!hours || !minutes)
        return std::nullopt;
    // The seconds may carry a fraction, after a point or a comma (whichever
    // is not the time separator), as spreadsheet programs write them.
    int seconds = 0;
    double fraction = 0;
    if (pieces.size() == 3) {
        QString s = pieces.at(2).trimmed();
        for (const QChar point : {QLatin1Char('.'), QLatin1Char(',')}) {
            const qsizetype at = point == separator ? -1 : s.indexOf(point);
            if (at < 0)
                continue;
            const QString digits = s.mid(at + 1);
            if (digits.isEmpty() || digits.size() > 9
                || !std::all_of(digits.begin(), digits.end(),
                                [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
                return std::nullopt;
            fraction = (QStringLiteral("0.") + digits).toDouble();
            s.truncate(at);
            break;
        }
        const std::optional<int> whole = timePart(s);
        if (!whole)
            return std::nullopt;
        seconds = *whole;
    }
    int h = *hours;
    if (half != 0) {
        // 12 AM is midnight, 12 PM noon.
        if (h < 1 || h > 12)
            return std::nullopt;
        h = h % 12 + (half == 2 ? 12 : 0);
    }
    if (!QTime::isValid(h, *minutes, seconds))
        return std::nullopt;
    // To the nearest second, as times are shown, but never into the next day.
    const qint64 total = qMin<qint64>(h * 3600 + *minutes * 60 + seconds + std::llround(fraction), kLastSecondOfDay);
    const double value = double(total) / 86400.0;
    return IsSongTime(value) ? std::optional<double>(value) : std::nullopt;
}

namespace {

// A date that begins with a four-digit year, as spreadsheet programs write
// dates whatever the settings: year, month and day separated alike by "/",
// "-" or the locale's date separator, then optionally blanks (or "T") and a
// time of hours, minutes and optionally seconds (with a fraction), which a
// purchase date does not keep. nullopt when the text is not such a date, or
// no valid one.
std::optional<QDate> yearFirstDate(const QString &text)
{
    // The regional settings are those of the program's start.
    static const QRegularExpression form = [] {
        const QString date = QRegularExpression::escape(QString(DateSeparator()));
        const QString time = QRegularExpression::escape(QString(TimeSeparator()));
        return QRegularExpression(QStringLiteral("^\\s*([0-9]{4})([/\\-]|%1)([0-9]{1,2})\\2([0-9]{1,2})"
                                                 "(?:(?:\\s+|T)([0-9]{1,2})(?::|%2)([0-9]{2})"
                                                 "(?:(?::|%2)([0-9]{2})(?:\\.[0-9]+)?)?)?\\s*$")
                                      .arg(date, time));
    }();
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!d.isValid() || d.year() < 100)
        return std::nullopt;
    if (m.hasCaptured(5) && !QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt()).isValid())
        return std::nullopt;
    return d;
}

// The separator of a day-first date: the locale's own, or where the locale
// puts the day first, any of "/", "-" and "." that day-first settings use,
// so that a file written under one of them reads under the others. The
// same separator twice; a null character when there is none.
QChar dayFirstSeparator(const QString &text)
{
    // The regional settings are those of the program's start.
    static const bool dayFirst = [] {
        const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
        const qsizetype day = format.indexOf(QLatin1Char('d'));
        const qsizetype month = format.indexOf(QLatin1Char('M'));
        return day >= 0 && month >= 0 && day < month;
    }();
    const QChar own = DateSeparator();
    if (text.count(own) == 2)
        return own;
    if (!dayFirst)
        return {};
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('-'), QLatin1Char('.')})
        if (text.count(c) == 2)
            return c;
    return {};
}

// The order of day ('d'), month ('M') and year ('y') in the locale's short
// date, that of the program's start.
const QString &regionalOrder()
{
    static const QString order = [] {
        QString out;
        for (const QChar c : QLocale::system().dateFormat(QLocale::ShortFormat))
            if ((c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) && !out.contains(c))
                out += c;
        return out.size() == 3 ? out : QStringLiteral("dMy");
    }();
    return order;
}

// The locale's short date where it does not put the day first ("6/15/98"
// on a US desktop): its order and separator, with a year of one or two
// digits, which the program's own form never has. nullopt when the text is
// not in that form (a four-digit year is the program's own form), and an
// invalid date when it is but names no day.
std::optional<QDate> regionalShortDate(const QString &text)
{
    const QString &order = regionalOrder();
    if (order.startsWith(QLatin1Char('d')))
        return std::nullopt; // day first: the program's own order reads it
    const QChar separator = DateSeparator();
    const QStringList pieces = text.trimmed().split(separator);
    const QList<int> parts = wholeParts(text, separator);
    if (parts.size() != 3 || pieces.size() != 3)
        return std::nullopt;
    const qsizetype yearAt = order.indexOf(QLatin1Char('y'));
    if (pieces.at(yearAt).trimmed().size() > 2)
        return std::nullopt;
    const int shortYear = parts.at(yearAt);
    const int year = shortYear + (shortYear < 30 ? 2000 : 1900);
    return QDate(year, parts.at(order.indexOf(QLatin1Char('M'))), parts.at(order.indexOf(QLatin1Char('d'))));
}

} // namespace

std::optional<double> ParseDatum(const QString &text)
{
    if (const std::optional<QDate> d = yearFirstDate(text))
        return dao::toDateValue(*d);
    if (const std::optional<QDate> d = regionalShortDate(text))
        return d->isValid() ? std::optional<double>(dao::toDateValue(*d)) : std::nullopt;
    const QChar separator = dayFirstSeparator(text);
    if (separator.isNull())
        return std::nullopt;
    const QList<int> parts = wholeParts(text, separator);
    if (parts.size() != 3)
        return std::nullopt;
    int year = parts[2];
    const int yearDigits = int(text.trimmed().split(separator).last().trimmed().size());
    if (yearDigits <= 2)
        year += year < 30 ? 2000 : 1900;
    const QDate d(year, parts[1], parts[0]);
    if (!d.isValid() || year < 100)
        return std::nullopt;
    return dao::toDateValue(d);
}

DateOrderShown ShownDateOrder(const QString &text)
{
    if (!regionalOrder().startsWith(QLatin1Char('M')))
        return DateOrderShown::None;
    const QChar separator = DateSeparator();
    const QStringList pieces = text.trimmed().split(separator);
    if (pieces.size() != 3 || pieces.at(2).trimmed().size() != 4)
        return DateOrderShown::None;
    const QList<int> parts = wholeParts(text, separator);
    if (parts.size() != 3 || parts.at(2) < 100)
        return DateOrderShown::None;
    const bool dayFirst = QDate(parts.at(2), parts.at(1), parts.at(0)).isValid();
    const bool monthFirst = QDate(parts.at(2), parts.at(0), parts.at(1)).isValid();
    if (dayFirst && monthFirst)
        return parts.at(0) == parts.at(1) ? DateOrderShown::None : DateOrderShown::Either;
    if (dayFirst)
        return DateOrderShown::DayFirst;
    return monthFirst ? DateOrderShown::MonthFirst : DateOrderShown::None;
}

std::optional<double> ParseDatum(const QString &text, DateOrder order)
{
    const DateOrderShown shown = ShownDateOrder(text);
    if (shown != DateOrderShown::MonthFirst && (shown != DateOrderShown::Either || order != DateOrder::MonthFirst))
        return ParseDatum(text); // day first, as the program's own form
    const QList<int> parts = wholeParts(text, DateSeparator());
    return dao::toDateValue(QDate(parts.at(2), parts.at(0), parts.at(1)));
}

bool FileDateOrder::asked() { return regionalOrder().startsWith(QLatin1Char('M')); }

void FileDateOrder::see(const QString &text)
{
    const DateOrderShown shown = ShownDateOrder(text);
    dayFirst_ = dayFirst_ || shown == DateOrderShown::DayFirst;
    monthFirst_ = monthFirst_ || shown == DateOrderShown::MonthFirst;
}

void FileDateOrder::see(const CsvRecord &record)
{
    if (record.kind != CsvRecord::Row)
        return;
    const CsvFields split = SplitCsvFields(record.text);
    if (IsExchangeRecord(split))
        see(OneLineText(split.fields.at(9)));
}

std::optional<double> FileDateOrder::read(const QString &text) const { return ParseDatum(text, order()); }

FileDateOrder::Tell FileDateOrder::tell(const QString &text) const
{
    if (dayFirst_ != monthFirst_ || ShownDateOrder(text) != DateOrderShown::Either)
        return Tell::Nothing;
    return dayFirst_ ? Tell::Each : Tell::Once;
}

qint64 NumericValue(const QString &text)
{
    int i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    const qint64 cap = qint64(std::numeric_limits<qint32>::max()) + 1;
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = qMin(cap, value * 10 + (c.unicode() - '0'));
        ++i;
    }
    return negative ? -value : value;
}

ExchangeForms::ExchangeForms(DateOrder dates)
    : timeSeparator(TimeSeparator()), dateSeparator(DateSeparator()), monthFirst(dates == DateOrder::MonthFirst)
{
}

QString ExchangeForms::tijd(const std::optional<double> &tijd) const
{
    if (!tijd)
        return {};
    return TijdText(*tijd, timeSeparator);
}

QString ExchangeForms::datum(const std::optional<double> &datum) const
{
    if (!datum)
        return {};
    const QDate d = dao::dateOf(*datum);
    if (!d.isValid() || d.year() < 1000 || d.year() > 9999)
        return DatumForm(datum);
    QString out;
    out.reserve(10);
    AppendTwoDigits(out, monthFirst ? d.month() : d.day());
    out += dateSeparator;
    AppendTwoDigits(out, monthFirst ? d.day() : d.month());
    out += dateSeparator;
    out += QString::number(d.year());
    return out;
}

QStringList ExchangeForms::fields(const ExportRegel &row) const
{
    return {row.Lied,    row.Uitvoerder, NumberForm(row.Zijde), NumberForm(row.NR),     row.Titel,
            row.SerieNR, tijd(row.Tijd), row.TypeText,          row.PlaatsText, datum(row.KoopDatum)};
}

bool TextsFit(const ExportRegel &r)
{
    using platform::FitsCharacters;
    return FitsCharacters(r.Lied, kLiedSize) && FitsCharacters(r.Uitvoerder, kUitvoerderSize)
           && FitsCharacters(r.Titel, kTitelSize) && FitsCharacters(r.SerieNR, kSerieNrSize)
           && FitsCharacters(r.TypeText, kNaamSize) && FitsCharacters(r.PlaatsText, kNaamSize);
}
