#pragma once
// What FreeXL passes over in a legacy workbook's first worksheet: the cached
// results of formula cells and the serial numbers of dates, read from the
// BIFF8 records of the file's "Workbook" stream.

#include "exchange/xls_reader/xls_cells.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <utility>

namespace xlscells {

struct FormulaResult {
    Kind kind = Number; // Number, Text, Date (shown as a date), DateTime (shown as a time) or Error
    double number = 0;
    QString text;
};

struct BiffValues {
    // By row and column. A formula whose result is empty or a boolean is
    // left out, as FreeXL leaves those cells out. An error value, of a
    // formula or a cell of its own, is an Error whatever FreeXL makes of it.
    std::map<std::pair<uint32_t, uint32_t>, FormulaResult> formulas;
    // The serial numbers of the other cells shown as dates or times, as the
    // file holds them: FreeXL gives dates as texts, and none before 1900.
    std::map<std::pair<uint32_t, uint32_t>, double> serials;
    bool date1904 = false;
};
// Empty for a file that is no BIFF8 workbook or cannot be read so.
BiffValues ReadBiffValues(const QByteArray &file);

} // namespace xlscells
