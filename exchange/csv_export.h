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
// small buffer: a new or empty file begins with the byte-order mark; a last
// line without line end gets one first. Complete or nothing: when writing
// fails or the source throws, the file is cut back to what it held (a file
// this call made is removed) and the error or exception goes on. The file
// is locked for the whole call, so another program's export into it waits
// its turn; every write goes to the file's end (nothing is reported here).
ExportOutcome AppendCsvLines(const QString &fileName, const CsvRowSource &source, bool songsPage);
ExportOutcome AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage);

// The songs or carriers page's selection into the file; other pages leave
// the file alone. A failure is reported with the file name; false then.
bool ExportCsv(const QString &fileName);
