#pragma once
// The cached results of the formula cells of a legacy workbook's first
// worksheet, which FreeXL passes over: read from the BIFF8 records of the
// file's "Workbook" stream.

#include "exchange/xls_reader/xls_cells.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace xlscells {

struct FormulaResult {
    Kind kind = Number; // Number, Text, Date (shown as a date) or DateTime (shown as a time)
    double number = 0;
    QString text;
};

// By row and column. A formula whose result is empty, an error or a
// boolean is left out, as FreeXL leaves those cells out. Empty for a file
// that is no BIFF8 workbook or cannot be read so.
std::map<std::pair<uint32_t, uint32_t>, FormulaResult> ReadFormulaResults(const QByteArray &file);

} // namespace xlscells
