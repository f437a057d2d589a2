#pragma once
// How the lists of the main window write numbers, prices, dates and times.
// Date and time values are those of the database layer: days since
// 1899-12-30, the fraction the time of day.

#include <QString>
#include <QVariant>

// n blanks followed by s, cut to its rightmost n characters.
QString RechtsUitlijnen(const QString &s, int n);
// The same for a number's digits, in one allocation.
QString RechtsUitlijnen(qint64 number, int n);
// n, from 0 to 99, as two digits.
void AppendTwoDigits(QString &out, qint64 n);

// A price's whole cents, half away from zero, counted from its ten-thousandths
// (what the catalogue stores exactly), so that 1.005 is 1.01 and not the 1.00
// its nearest double would give. Positive; the sign is the caller's.
qint64 PrijsCenten(double amount);

// The carriers list's price: " " for an empty price or 0; otherwise at least
// three integer digits and two decimals with the locale's decimal separator,
// the first and then the second character blanked while it is a 0
// ("  5.00", " 12.50", "1234.50").
QString PrijsCell(const QVariant &prijs);

// "DD/mm/yyyy" with the locale's date separator; " " for an empty date.
QString DatumCell(const QVariant &datum);
// "YYYYMMDD"; empty for an empty date.
QString DatumSortKey(const QVariant &datum);

// The last second of a day: a time of day is never rounded past it.
inline constexpr qint64 kLastSecondOfDay = 86399;
// "hh:mm:ss" with the locale's time separator; whole days are dropped, the
// time of day to the nearest second but never past 23:59:59.
QString TijdText(double value);
QString TijdText(double value, QChar separator); // for a fill that reads the separator once
// The songs list's time: "hh:mm:ss" when the time is above zero, else empty.
QString TijdCell(const QVariant &tijd);
QString TijdCell(const QVariant &tijd, QChar separator);
// The title tree's time: the locale's own time form; empty for no time.
QString TijdLocale(const QVariant &tijd);

// The locale's separators ("/" and ":" where it says nothing else).
QChar DateSeparator();
QChar TimeSeparator();
