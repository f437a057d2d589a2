/*
 * Turns database values into the text cells of the main window's lists: prices, dates, date sort
 * keys and times. isEmptyValue catches invalid, null and blank-string values, which give a blank
 * or empty cell. dateValue brings dates, date-times, times and plain numbers to the database
 * layer's day count before they are formatted. The separators are read from the system locale on
 * each call, so a fill can read one once and pass it to the two-argument TijdText and TijdCell.
 */
#include "main_window/list_format.h"

#include "platform/db/dao_types.h"

#include <QLocale>
#include <QTime>
#include <charconv>
#include <cmath>

namespace {

// The first character that is neither letter nor space: "dd-MM-yyyy" gives '-', and a format of
// only letters and spaces gives the fallback.
QChar separatorIn(const QString &format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace())
            return c;
    return fallback;
}

bool isEmptyValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // Only a string can be blank by its content; a number 0 is not empty here.
    return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
}

double dateValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return dao::toDateValue(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return dao::toDateValue(v.toDateTime());
    if (v.typeId() == QMetaType::QTime)
        return dao::toDateValue(v.toTime());
    return v.toDouble();
}

} // namespace

QChar DateSeparator() { return separatorIn(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/')); }

QChar TimeSeparator() { return separatorIn(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':')); }

QString RechtsUitlijnen(const QString &s, int n)
{
    if (n <= 0)
        return {};
    // Too long a text keeps its right end: "12345" at 4 is "2345".
    if (s.size() >= n)
        return s.right(n);
    return QString(n - s.size(), QLatin1Char(' ')) + s;
}

// Written by hand: QString::arg cost more than the rest of a list row.
void AppendTwoDigits(QString &out, qint64 n)
{
    out += QLatin1Char(char('0' + n / 10));
    out += QLatin1Char(char('0' + n % 10));
}

QString RechtsUitlijnen(qint64 number, int n)
{
    if (n <= 0)
        return {};
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const int length = int(end - digits);
    // As with the string form, only the rightmost n characters stay: 123456 at 4 is "3456".
    const int take = std::min(length, n);
    QString out(n, QLatin1Char(' '));
    QChar *data = out.data();
    for (int i = 0; i < take; ++i)
        data[n - take + i] = QLatin1Char(digits[length - take + i]);
    return out;
}

qint64 PrijsCenten(double amount)
{
    // For 1.005, 10049.99… rounds to 10050 ten-thousandths, and (10050 + 50) / 100 gives 101
    // cents.
    const qint64 units = std::llround(std::fabs(amount) * 10000.0);
    return (units + 50) / 100;
}

QString PrijsCell(const QVariant &prijs)
{
    if (isEmptyValue(prijs))
        return QStringLiteral(" ");
    const double amount = prijs.toDouble();
    if (amount == 0)
        return QStringLiteral(" ");
    const qint64 cents = PrijsCenten(amount);
    QString whole = QString::number(cents / 100);
    // For 500 cents the whole part "5" becomes "005", the text "005.00", and the loop below blanks
    // both zeros to "  5.00".
    whole = QString(qMax(0, 3 - int(whole.size())), QLatin1Char('0')) + whole;
    QString text = whole + QLocale::system().decimalPoint() + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    // The minus goes in front after padding, so the blanking loop stops at it: -5 gives "-005.00".
    if (amount < 0)
        text.prepend(QLatin1Char('-'));
    for (int i = 0; i < 2 && i < text.size() && text.at(i) == QLatin1Char('0'); ++i)
        text[i] = QLatin1Char(' ');
    return text;
}

QString DatumCell(const QVariant &datum)
{
    if (isEmptyValue(datum))
        return QStringLiteral(" ");
    const QDate d = dao::dateOf(dateValue(datum));
    const QChar sep = DateSeparator();
    // Four-digit years are written by hand; other years fall back to arg, padded to at least four
    // digits.
    if (d.year() >= 1000 && d.year() <= 9999) {
        QString out;
        out.reserve(10);
        AppendTwoDigits(out, d.day());
        out += sep;
        AppendTwoDigits(out, d.month());
        out += sep;
        AppendTwoDigits(out, d.year() / 100);
        AppendTwoDigits(out, d.year() % 100);
        return out;
    }
    return QStringLiteral("%1%2%3%4%5")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString DatumSortKey(const QVariant &datum)
{
    if (isEmptyValue(datum))
        return {};
    const QDate d = dao::dateOf(dateValue(datum));
    if (d.year() >= 1000 && d.year() <= 9999) {
        QString out;
        out.reserve(8);
        AppendTwoDigits(out, d.year() / 100);
        AppendTwoDigits(out, d.year() % 100);
        AppendTwoDigits(out, d.month());
        AppendTwoDigits(out, d.day());
        return out;
    }
    // Years outside 1000 to 9999 use QDate's own formatting.
    return d.toString(QStringLiteral("yyyyMMdd"));
}

QString TijdText(double value) { return TijdText(value, TimeSeparator()); }

QString TijdText(double value, QChar sep)
{
    // Seconds of the day, rounded, but never past the day's last second:
    // 23:59:59.7 is no midnight. What lies beyond whole days is dropped.
    if (!std::isfinite(value))
        value = 0;
    // Only the fraction counts: 2.75 gives 0.75, that is 64800 seconds or "18:00:00", and -0.25
    // gives the same.
    const double day = value - std::floor(value);
    // 0.999997 days is 86399.74 seconds, rounded to 86400, then held at 86399: "23:59:59".
    const qint64 seconds = qMin<qint64>(std::llround(day * 86400.0), kLastSecondOfDay);
    QString out;
    out.reserve(8);
    AppendTwoDigits(out, seconds / 3600);
    out += sep;
    AppendTwoDigits(out, (seconds / 60) % 60);
    out += sep;
    AppendTwoDigits(out, seconds % 60);
    return out;
}

QString TijdCell(const QVariant &tijd) { return TijdCell(tijd, TimeSeparator()); }

QString TijdCell(const QVariant &tijd, QChar sep)
{
    if (isEmptyValue(tijd))
        return {};
    const double value = dateValue(tijd);
    // Zero and negative values give an empty cell; a whole number of days above zero gives
    // "00:00:00".
    return value > 0 ? TijdText(value, sep) : QString();
}

QString TijdLocale(const QVariant &tijd)
{
    if (isEmptyValue(tijd))
        return {};
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Our times of day carry no zone.
    format.remove(QLatin1Char('t'));
    // trimmed drops the blank that removing the zone letter can leave at an end.
    return QLocale::system().toString(dao::timeOf(dateValue(tijd)), format.trimmed());
}
