#pragma once
// Export of the selection as comma-separated lines, appended to the file.

#include "exchange/exchange_row.h"

#include <QList>
#include <QString>

// Appends the lines to the file: a new or empty file begins with the
// byte-order mark; a last line without line end gets one first. False when
// the file cannot be opened or written (nothing is reported here).
bool AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage);

// The songs or carriers page's selection into the file; other pages leave
// the file alone. A failure is reported with the file name.
void ExportCsv(const QString &fileName);
