#pragma once
// What both workbook targets do with a sheet that was read: every data row
// is checked, and the rows that pass are turned into exchange rows.

#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzworkbook {

inline void checkRows(const char *target, const SheetContent &sheet)
{
    for (const int row : ExchangeDataRows(sheet)) {
        const int column = FailingColumn(sheet, row);
        if (column < 0 || column > 10) {
            std::fprintf(stderr, "%s: row %d fails in column %d\n", target, row, column);
            std::abort();
        }
        if (column == 0)
            ExchangeRowFromSheet(sheet, row);
    }
}

} // namespace fuzzworkbook
