#include "exchange/exchange_row.h"

#include "catalogue/field_sizes.h"
#include "platform/text/characters.h"

#include "main_window/list_format.h"
#include "platform/db/dao_types.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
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

std::optional<double> ParseTijd(const QString &text)
{
    const QList<int> parts = wholeParts(text, TimeSeparator());
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const QTime t(parts[0], parts[1], parts.size() == 3 ? parts[2] : 0);
    if (!t.isValid())
        return std::nullopt;
    return dao::toDateValue(t);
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

} // namespace

std::optional<double> ParseDatum(const QString &text)
{
    if (const std::optional<QDate> d = yearFirstDate(text))
        return dao::toDateValue(*d);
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

ExchangeForms::ExchangeForms() : timeSeparator(TimeSeparator()), dateSeparator(DateSeparator()) {}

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
    AppendTwoDigits(out, d.day());
    out += dateSeparator;
    AppendTwoDigits(out, d.month());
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
