/*
 * Converts between the QVariants callers pass and the values stored for each Jet-style field type,
 * and back. internal::toStorage picks a per-type helper (toWhole, toReal, toDate, toBoolean,
 * toText), which checks the value and narrows it. Bad input throws Error with ConversionError,
 * Overflow or FieldTooSmall, naming the field when one is given. Text input goes through
 * parseNumber in every numeric path. Dates are stored as days since 1899-12-30, with the time as a
 * fraction of a day, and dateOf/timeOf split them back. fromStorage maps stored values back to
 * caller types and is lenient rather than throwing.
 */
#include "platform/db/dao_types.h"

#include "platform/db/dao_internal.h"
#include "platform/text/characters.h"
#include "platform/text/stored_number.h"

#include <cmath>
#include <limits>

namespace dao {

namespace {

// Day zero of date values: 1899-12-31 is 1.0, 1900-01-01 is 2.0, and earlier days are negative.
const QDate kEpoch(1899, 12, 30);
// Jet's date range: 1 January 100 to 31 December 9999.
constexpr double kMinDate = -657434.0;
// The fraction lets any time on 31 December 9999 pass, up to just short of the next day.
constexpr double kMaxDate = 2958465.99999;

// Shows a value in error text: over 40 characters it is cut to 37 plus "...". An empty rendering
// shows the type name instead, so a null or opaque value still reads as something.
QString describe(const QVariant &value)
{
    QString text = value.toString();
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    return text.isEmpty() ? QString::fromLatin1(value.typeName()) : QStringLiteral("'%1'").arg(text);
}

// The field name is appended only when one is given; the public toStorage passes none.
[[noreturn]] void conversionError(const QVariant &value, DataType type, const QString &field)
{
    throw Error(err::ConversionError,
                QStringLiteral("Data type conversion error: %1 cannot be stored in %2 field%3.")
                    .arg(describe(value), dataTypeName(type),
                         field.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(field)));
}

[[noreturn]] void overflow(const QVariant &value, DataType type, const QString &field)
{
    throw Error(err::Overflow, QStringLiteral("Overflow: %1 does not fit in %2 field%3.")
                                   .arg(describe(value), dataTypeName(type),
                                        field.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(field)));
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A number in text: a whole one, else as platform::ReadStoredNumber reads it.
bool parseNumber(const QString &text, double &out, qint64 &whole, bool &isWhole)
{
    // Whitespace-only text is no number. The whole-number parse comes first, so "9007199254740993"
    // stays exact instead of being rounded through a double.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    whole = t.toLongLong(&ok);
    if (ok) {
        isWhole = true;
        out = double(whole);
        return true;
    }
    isWhole = false;
    const std::optional<double> number = platform::ReadStoredNumber(t);
    if (!number)
        return false;
    out = *number;
    return true;
}

// Turns value into a whole number within lo..hi for a Byte, Integer or Long field. Bool maps to
// Jet's -1/0. Integer types are taken as they are, floats are rounded, and text is parsed, with
// any other type a conversion error.
qint64 toWhole(const QVariant &value, DataType type, const QString &field, qint64 lo, qint64 hi)
{
    qint64 result = 0;
    if (value.typeId() == QMetaType::Bool) {
        result = value.toBool() ? -1 : 0;
    } else if (isIntegerValue(value)) {
        // A quint64 above the qint64 maximum would wrap negative in toLongLong(), so it is refused
        // first.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            overflow(value, type, field);
        result = value.toLongLong();
    } else {
        double d = 0;
        qint64 w = 0;
        bool whole = false;
        if (isFloating(value)) {
            d = value.toDouble();
            if (!std::isfinite(d))
                overflow(value, type, field);
        } else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
            if (!parseNumber(value.toString(), d, w, whole))
                conversionError(value, type, field);
        } else {
            conversionError(value, type, field);
        }
        // Whole-number text skips rounding; fractional text such as "1.5" is rounded like a
        // double, to 2.
        if (whole) {
            result = w;
        } else {
            // Half to even: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0.
            const double r = std::nearbyint(d); // half to even, as Jet rounds
            // Keeps the cast to qint64 from ever seeing a double far outside the range. The exact
            // limit is checked below.
            if (r < double(lo) - 0.5 || r > double(hi) + 0.5)
                overflow(value, type, field);
            result = qint64(r);
        }
    }
    // Example: 256 for a Byte (0..255) fails here, whatever its source type.
    if (result < lo || result > hi)
        overflow(value, type, field);
    return result;
}

// Double, Single and Currency input: Bool is -1/0, numbers pass if finite (NaN and infinity
// overflow), and numeric text is parsed. Anything else, non-numeric text included, is a conversion
// error.
double toReal(const QVariant &value, DataType type, const QString &field)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1.0 : 0.0;
    if (isIntegerValue(value) || isFloating(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            overflow(value, type, field);
        return d;
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        double d = 0;
        qint64 w = 0;
        bool whole = false;
        if (parseNumber(value.toString(), d, w, whole))
            return d;
    }
    conversionError(value, type, field);
}

// Date input as a serial day number within Jet's range. Invalid QDate, QTime or QDateTime values
// are conversion errors rather than null.
double toDate(const QVariant &value, const QString &field)
{
    double d = 0;
    switch (value.typeId()) {
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            conversionError(value, DataType::Date, field);
        d = toDateValue(value.toDate());
        break;
    case QMetaType::QTime:
        if (!value.toTime().isValid())
            conversionError(value, DataType::Date, field);
        d = toDateValue(value.toTime());
        break;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            conversionError(value, DataType::Date, field);
        d = toDateValue(value.toDateTime());
        break;
    // Text is tried in order: a serial number ("45000.5"), then ISO date-time, then four day-first
    // or ISO date patterns, then times. "1/2/2024" is therefore 1 February.
    case QMetaType::QString: {
        const QString t = value.toString().trimmed();
        double n = 0;
        qint64 w = 0;
        bool whole = false;
        if (parseNumber(t, n, w, whole)) {
            d = n;
            break;
        }
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (dt.isValid()) {
            d = toDateValue(dt);
            break;
        }
        for (const char *format : {"yyyy-MM-dd", "d-M-yyyy", "d/M/yyyy", "d.M.yyyy"}) {
            const QDate date = QDate::fromString(t, QString::fromLatin1(format));
            if (date.isValid())
                return toDateValue(date);
        }
        for (const char *format : {"H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(t, QString::fromLatin1(format));
            if (time.isValid())
                return toDateValue(time);
        }
        conversionError(value, DataType::Date, field);
    }
    // Numbers and Bool go through toReal, so True becomes -1.0, the day before the epoch.
    default:
        d = toReal(value, DataType::Date, field);
    }
    // Written negated so that a NaN from any path also fails the test.
    if (!(d >= kMinDate && d <= kMaxDate))
        overflow(value, DataType::Date, field);
    return d;
}

// Jet's Boolean is -1 for true and 0 for false. Any nonzero number is true, so 0.1 gives -1. Only
// QString text is read, and a QByteArray is a conversion error here.
qint64 toBoolean(const QVariant &value, const QString &field)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    if (isIntegerValue(value) || isFloating(value))
        return value.toDouble() != 0.0 ? -1 : 0;
    if (value.typeId() == QMetaType::QString) {
        // English and Dutch words are matched after trimming and lowering; other text falls back
        // to being read as a number.
        const QString t = value.toString().trimmed().toLower();
        static const QStringList yes = {"true", "yes", "on", "waar", "ja"};
        static const QStringList no = {"false", "no", "off", "onwaar", "nee"};
        if (yes.contains(t))
            return -1;
        if (no.contains(t))
            return 0;
        double d = 0;
        qint64 w = 0;
        bool whole = false;
        if (parseNumber(t, d, w, whole))
            return d != 0.0 ? -1 : 0;
    }
    conversionError(value, DataType::Boolean, field);
}

// Renders value as text for Text and Memo fields. Byte arrays are read as UTF-8, and Bool becomes
// "True"/"False".
QString toText(const QVariant &value, DataType type, int size, const QString &field)
{
    QString text;
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::QByteArray:
        text = QString::fromUtf8(value.toByteArray());
        break;
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits, so 0.1 prints as "0.1" rather than its full binary expansion.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    case QMetaType::QChar:
        text = QString(value.toChar());
        break;
    default:
        if (isIntegerValue(value))
            text = value.toString();
        else
            conversionError(value, type, field);
    }
    // Only Text fields with a positive size are limited. The count is in code points, as SQLite's
    // length() counts, so one emoji counts as one, not two UTF-16 units.
    if (type == DataType::Text && size > 0 && internal::characterCount(text) > size)
        throw Error(err::FieldTooSmall,
                    QStringLiteral("The field%1 is too small to accept the amount of data you attempted to add "
                                   "(%2 characters, at most %3).")
                        .arg(field.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(field))
                        .arg(internal::characterCount(text))
                        .arg(size));
    return text;
}

} // namespace

// what_ holds "text (number)" as UTF-8 bytes built once here.
Error::Error(int number, QString text)
    : number_(number), text_(std::move(text)), what_(QStringLiteral("%1 (%2)").arg(text_).arg(number_).toUtf8())
{
}

// Bool and QChar are deliberately absent; callers test Bool on their own to give it Jet's -1.
bool isIntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString dataTypeName(DataType type)
{
    switch (type) {
    case DataType::Boolean:
        return QStringLiteral("Boolean");
    case DataType::Byte:
        return QStringLiteral("Byte");
    case DataType::Integer:
        return QStringLiteral("Integer");
    case DataType::Long:
        return QStringLiteral("Long");
    case DataType::Currency:
        return QStringLiteral("Currency");
    case DataType::Single:
        return QStringLiteral("Single");
    case DataType::Double:
        return QStringLiteral("Double");
    case DataType::Date:
        return QStringLiteral("Date/Time");
    case DataType::Binary:
        return QStringLiteral("Binary");
    case DataType::Text:
        return QStringLiteral("Text");
    case DataType::Memo:
        return QStringLiteral("Memo");
    }
    // Reached only for a value outside the enumeration.
    return QStringLiteral("unknown");
}

double toDateValue(const QDate &date)
{
    return double(kEpoch.daysTo(date));
}

double toDateValue(const QTime &time)
{
    // Example: 06:00 is 21600000 ms, which gives 0.25.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

double toDateValue(const QDate &date, const QTime &time)
{
    const double days = toDateValue(date);
    // An invalid time counts as midnight. Example: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    const double fraction = time.isValid() ? toDateValue(time) : 0.0;
    // Before the epoch the day counts down while the time still counts up.
    return days < 0 ? days - fraction : days + fraction;
}

double toDateValue(const QDateTime &dateTime)
{
    return toDateValue(dateTime.date(), dateTime.time());
}

namespace {
// Whole days and seconds into the day, the seconds rounded and carried into the day.
// False for values no calendar holds (not a number, or beyond any date a QDate can hold).
bool splitDate(double value, qint64 &days, int &seconds)
{
    days = 0;
    seconds = 0;
    // The 1e12 bound keeps the truncation and the later QDate arithmetic within qint64.
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
        return false;
    // trunc goes toward zero and the fraction is taken unsigned, undoing toDateValue's sign rule.
    // -1.25 gives day -1 and 21600 seconds.
    double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    qint64 secs = qint64(std::llround(fraction * 86400.0));
    days = qint64(whole);
    // Rounding can reach a full day: 0.999999 gives 86399.91 s, rounded to 86400, so the day moves
    // one step away from zero and the time becomes 00:00:00.
    if (secs >= 86400) {
        secs -= 86400;
        days += value < 0 ? -1 : 1;
    }
    seconds = int(secs);
    return true;
}
} // namespace

// An invalid QDate is returned for a value splitDate refuses.
QDate dateOf(double value)
{
    qint64 days = 0;
    int seconds = 0;
    if (!splitDate(value, days, seconds))
        return {};
    return kEpoch.addDays(days);
}

// Only the time into the day is returned; the date part and its sign are dropped.
QTime timeOf(double value)
{
    qint64 days = 0;
    int seconds = 0;
    if (!splitDate(value, days, seconds))
        return {};
    return QTime(0, 0).addSecs(seconds);
}

// Scaled by currencyScale and rounded half to even. 9.2233720368547758e18 is 2^63, which qint64
// cannot hold, hence >= on the upper side. The error names no field; internal::toStorage replaces
// it with one that does.
qint64 currencyToStorage(double amount)
{
    const double scaled = std::nearbyint(amount * double(currencyScale));
    if (!std::isfinite(scaled) || scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18)
        throw Error(err::Overflow, QStringLiteral("Overflow: %1 does not fit in a Currency value.").arg(amount));
    return qint64(scaled);
}

double currencyFromStorage(qint64 stored)
{
    return double(stored) / double(currencyScale);
}

QVariant toStorage(DataType type, const QVariant &value, int size)
{
    return internal::toStorage(type, value, size, QString());
}

QVariant fromStorage(DataType type, const QVariant &stored)
{
    // A null Boolean reads as false, matching toStorage storing 0 for it; other types give an
    // invalid QVariant.
    if (!stored.isValid() || stored.isNull())
        return type == DataType::Boolean ? QVariant(false) : QVariant();
    switch (type) {
    case DataType::Boolean:
        return QVariant(stored.toDouble() != 0.0);
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
        // All three whole types come back as int; Long is 32-bit, so nothing is lost for values
        // toStorage wrote.
        return QVariant(int(stored.toLongLong()));
    case DataType::Currency:
        // A stored REAL is scaled directly instead of being truncated through toLongLong().
        if (stored.typeId() == QMetaType::Double)
            return QVariant(stored.toDouble() / double(currencyScale));
        return QVariant(currencyFromStorage(stored.toLongLong()));
    case DataType::Single:
    case DataType::Double:
    case DataType::Date:
        return QVariant(stored.toDouble());
    case DataType::Text:
    case DataType::Memo:
        if (stored.typeId() == QMetaType::QString)
            return stored;
        // A number in a text column reads back with the same 15-digit form toText writes.
        if (stored.typeId() == QMetaType::Double)
            return QVariant(QString::number(stored.toDouble(), 'g', 15));
        return QVariant(stored.toString());
    case DataType::Binary:
        return QVariant(stored.toByteArray());
    }
    return stored;
}

namespace internal {

int characterCount(const QString &text) { return int(platform::CharacterCount(text)); }

QVariant toStorage(DataType type, const QVariant &value, int size, const QString &field)
{
    // Null Boolean becomes 0, so a Boolean field never stores null.
    if (!value.isValid() || value.isNull())
        return type == DataType::Boolean ? QVariant(qint64(0)) : QVariant();
    switch (type) {
    case DataType::Boolean:
        return QVariant(toBoolean(value, field));
    case DataType::Byte:
        return QVariant(toWhole(value, type, field, 0, 255));
    case DataType::Integer:
        return QVariant(toWhole(value, type, field, -32768, 32767));
    case DataType::Long:
        return QVariant(toWhole(value, type, field, std::numeric_limits<qint32>::min(),
                                std::numeric_limits<qint32>::max()));
    case DataType::Currency: {
        // Whole numbers are scaled exactly in integers, avoiding double rounding for large
        // amounts. The limit test comes before the multiply so that it cannot overflow. Bool is
        // left to toReal, where True gives -1 times currencyScale.
        if (value.typeId() != QMetaType::Bool && isIntegerValue(value)) {
            const qint64 whole = value.toLongLong();
            if (whole > std::numeric_limits<qint64>::max() / currencyScale
                || whole < std::numeric_limits<qint64>::min() / currencyScale)
                overflow(value, type, field);
            return QVariant(whole * currencyScale);
        }
        const double d = toReal(value, type, field);
        try {
            return QVariant(currencyToStorage(d));
        } catch (const Error &) {
            overflow(value, type, field);
        }
    }
    case DataType::Single: {
        const double d = toReal(value, type, field);
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            overflow(value, type, field);
        // The value is rounded through float and kept as a double, so reading it back gives
        // exactly what a Single holds; magnitudes beyond the largest float are overflows.
        return QVariant(double(float(d)));
    }
    case DataType::Double:
        return QVariant(toReal(value, type, field));
    case DataType::Date:
        return QVariant(toDate(value, field));
    case DataType::Text:
    case DataType::Memo:
        return QVariant(toText(value, type, size, field));
    case DataType::Binary:
        // Only byte arrays are stored in Binary fields; a QString is not converted.
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        conversionError(value, type, field);
    }
    // Reached only for a type outside the enumeration.
    conversionError(value, type, field);
}

} // namespace internal

} // namespace dao
