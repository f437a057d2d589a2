#include "main_window/list_format.h"

#include "platform/db/dao_types.h"

#include <QLocale>
#include <QTime>
#include <cmath>

namespace {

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
    const QString padded = QString(n, QLatin1Char(' ')) + s;
    return padded.right(n);
}

QString PrijsCell(const QVariant &prijs)
{
    if (isEmptyValue(prijs))
        return QStringLiteral(" ");
    const double amount = prijs.toDouble();
    if (amount == 0)
        return QStringLiteral(" ");
    // Cents rounded half away from zero, as a price is written.
    const qint64 cents = qint64(std::llround(std::fabs(amount) * 100));
    QString whole = QString::number(cents / 100);
    whole = QString(qMax(0, 3 - int(whole.size())), QLatin1Char('0')) + whole;
    QString text = whole + QLocale::system().decimalPoint() + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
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
    return dao::dateOf(dateValue(datum)).toString(QStringLiteral("yyyyMMdd"));
}

QString TijdText(double value)
{
    // Seconds of the day, rounded; what lies beyond whole days is dropped.
    qint64 seconds = std::llround(value * 86400.0);
    seconds %= 86400;
    if (seconds < 0)
        seconds += 86400;
    const QChar sep = TimeSeparator();
    return QStringLiteral("%1%2%3%4%5")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TijdCell(const QVariant &tijd)
{
    if (isEmptyValue(tijd))
        return {};
    const double value = dateValue(tijd);
    return value > 0 ? TijdText(value) : QString();
}

QString TijdLocale(const QVariant &tijd)
{
    if (isEmptyValue(tijd))
        return {};
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Our times of day carry no zone.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(dao::timeOf(dateValue(tijd)), format.trimmed());
}
