#pragma once
// The exchange row: the ten fields in which songs leave and enter a
// catalogue, with their text forms. Widget-free, so that the forms can be
// driven on their own.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

struct ExportRegel {
    QString Lied;
    QString Uitvoerder;
    int Zijde = 0;
    int NR = 0;
    QString Titel;
    QString SerieNR;
    // Days since 1899-12-30, the time of day as the fraction; none when the
    // song has no recorded time (a stored 0 stays 0).
    std::optional<double> Tijd;
    QString TypeText;
    QString PlaatsText;
    std::optional<double> KoopDatum;

    bool operator==(const ExportRegel &) const = default;
};

// The texts of the ten column headers, as the workbook export writes them.
inline constexpr std::array<int, 10> kExchangeHeader{300, 181, 205, 133, 174, 322, 304, 305, 324, 50};

// Whether the row's texts are within the catalogue's field sizes
// (catalogue/field_sizes.h).
bool TextsFit(const ExportRegel &row);

// "hh:nn:ss" with the locale's time separator; empty for no time.
QString TijdForm(const std::optional<double> &tijd);
// "dd/mm/yyyy" with the locale's date separator; empty for no date.
QString DatumForm(const std::optional<double> &datum);
// A blank (or the minus sign), the digits, a blank.
QString NumberForm(qint64 n);

// A time in the locale's forms: two or three whole parts (hours, minutes,
// seconds) with its time separator, the seconds with a fraction after a
// point or a comma, and in the 12-hour form with its AM or PM text before
// or after; to the nearest second, but never past 23:59:59. None when the
// text is not such a time.
std::optional<double> ParseTijd(const QString &text);
// A time value in whole seconds, as a time read from text is: the time of
// day to the nearest second but never into the next day; whole days kept.
double WholeSecondTime(double value);
// A date as the date form writes it: day, month, year with the locale's
// date separator (a two-digit year lies in 1930 to 2029), or where the
// locale puts the day first, with "/", "-" or "." as another day-first
// setting writes it; where the locale puts the day elsewhere, a date with a
// year of one or two digits is its own short date ("6/15/98" on a US
// desktop), while a four-digit year keeps the day first; in any locale
// also a date that begins with a four-digit year ("1930/01/02",
// "1930-01-02", with an optional time, which is not kept); none otherwise.
std::optional<double> ParseDatum(const QString &text);

// The order of day and month that a slash date with a four-digit year
// shows on a desktop that puts the month first ("06/15/1998" there): day
// first when only that order gives a date (its first number over 12), month
// first when only that order does, either when both give one and not the
// same. None for any other text, and on any other desktop.
enum class DateOrderShown { None, DayFirst, MonthFirst, Either };
DateOrderShown ShownDateOrder(const QString &text);

enum class DateOrder { DayFirst, MonthFirst };
// A date as ParseDatum reads it, except a slash date with a four-digit year
// on a month-first desktop, which is read in the order it shows, or, when
// it fits both, in the order given.
std::optional<double> ParseDatum(const QString &text, DateOrder order);

struct CsvRecord;

// The order of a file's dates, told by the file itself: shown each of its
// dates first, it reads them in the order they show. A file that shows
// only one order has every date read in it; one that shows neither, or
// both, has a date that fits both orders read day first, the program's own
// form. On a desktop that is not month-first the order is never asked.
// The import asks it before reading a file, and an export into a file
// before writing dates there: both look at the same dates.
class FileDateOrder {
public:
    // Whether the desktop puts the month first: only there a date's order
    // is the file's to tell.
    static bool asked();
    void see(const QString &text);
    // A record of a CSV file: its purchase date, when the record reads as
    // an exchange row (other records are no rows of the file's).
    void see(const CsvRecord &record);
    // Both orders shown: no further date changes how any is read.
    bool settled() const { return dayFirst_ && monthFirst_; }
    std::optional<double> read(const QString &text) const;
    // The order a date that fits both is read in: month first only where
    // the file shows month first alone.
    DateOrder order() const { return monthFirst_ && !dayFirst_ ? DateOrder::MonthFirst : DateOrder::DayFirst; }
    // What the log says of a date read that fits both orders: nothing where
    // the file shows its order, once for the file where it shows none, each
    // time where it shows both.
    enum class Tell { Nothing, Once, Each };
    Tell tell(const QString &text) const;

private:
    bool dayFirst_ = false;
    bool monthFirst_ = false;
};

// The number the text begins with, blanks inside skipped, an optional sign
// first; 0 when it begins with no digit. Values beyond 32 bits saturate.
qint64 NumericValue(const QString &text);

// The ten fields of a comma-separated line: texts as stored, side and
// number in the number form, time and date in their forms, with the
// locale's separators read once: reading the locale per row cost more
// than the rest.
class ExchangeForms {
public:
    // Dates day first, the program's own form, unless month first is asked:
    // for a file whose dates the import reads month first.
    explicit ExchangeForms(DateOrder dates = DateOrder::DayFirst);
    QString tijd(const std::optional<double> &tijd) const;
    QString datum(const std::optional<double> &datum) const;
    QStringList fields(const ExportRegel &row) const;

private:
    QChar timeSeparator;
    QChar dateSeparator;
    bool monthFirst = false;
};
