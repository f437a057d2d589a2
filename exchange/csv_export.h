#pragma once
// Export of the selection as comma-separated lines, appended to the file.

#include "exchange/exchange_row.h"
#include "exchange/export_target.h"

#include <QList>
#include <QString>
#include <functional>

// Hands every row to the taker given; the taker returns false to stop.
using CsvRowSource = std::function<void(const std::function<bool(const ExportRegel &)> &take)>;

// Appends the lines to the file as the source gives its rows, through a
// small buffer, in the file's form as the import reads it (CsvFileForm):
// its line end and encoding; a new or empty file gets the byte-order mark
// of UTF-8 and CR LF, a last line without line end gets one first, both
// with the first line only, so that no rows leave the file as it was. A
// file the import refuses whole (another separator) is refused, and so is
// a row the file's form cannot hold: Failed, with the reason in refusal. Complete or nothing: when writing fails, a row is refused
// or the source throws, the file is cut back to what it held (a file this
// call made is removed) and the error or exception goes on. The file is
// locked for the whole call, so another program's export into it waits its
// turn; every write goes to the file's end (nothing is reported here).
struct CsvRefusal {
    enum Kind {
        None,
        Separator, // the import refuses the file whole: separator
        Character, // row (from 1, among those given) holds a character the file's encoding cannot hold: line
        Unreadable, // row holds U+FFFD, which the import refuses: line
    };
    Kind kind = None;
    QChar separator;
    qint64 row = 0;
    QString line;
};
ExportOutcome AppendCsvLines(const QString &fileName, const CsvRowSource &source, bool songsPage,
                             CsvRefusal *refusal = nullptr);
ExportOutcome AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage,
                             CsvRefusal *refusal = nullptr);

// "Not exported:", then "fields are separated by" and the separator's
// texts (ForeignSeparatorText, kTextNotByCommas); or "a character does not
// fit" "the file's encoding,", or "unreadable character (\uFFFD)
// in", then "row", the row's number, a colon and the line.
inline constexpr int kTextNotExported = 2600;
inline constexpr int kTextSeparatedBy = 2601;
inline constexpr int kTextCharacterDoesNotFit = 2602;
inline constexpr int kTextFilesEncoding = 2603;
inline constexpr int kTextRow = 2604;
inline constexpr int kTextUnreadableCharacterIn = 2605;
// What the user is told of a refusal, before the file's name.
QString CsvRefusalText(const CsvRefusal &refusal);

// The songs or carriers page's selection into the file; other pages leave
// the file alone. A failure is reported with the file name; false then.
bool ExportCsv(const QString &fileName);
