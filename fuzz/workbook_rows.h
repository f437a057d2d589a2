#pragma once
// What the workbook targets share: the reader program's start, and what the
// import does with a sheet that was read (every data row is checked, the rows
// that pass are turned into exchange rows).

#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzworkbook {

[[noreturn]] inline void fail(const char *target, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// Once: the reader program is there and reads a sound workbook, so a refusal
// later is the input's, not a broken set-up's.
inline void init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzzsupport::init();
    fuzzsupport::requireReaderProgram(QStringLiteral("platorix-xls-reader"));
    SheetContent sheet;
    sheet.set(0, 0, SheetCell::ofText(QStringLiteral("serial")));
    sheet.set(1, 1, SheetCell::ofNumber(0.57));
    const QString path = QDir::tempPath() + QStringLiteral("/sound.xlsx");
    const std::optional<SheetContent> read = WriteXlsx(path, sheet) ? ReadWorkbook(path) : std::nullopt;
    if (!read || read->cell(1, 1).number != 0.57)
        fail("workbook", "the reader program does not read a sound workbook");
}

// The rows as the import reads them, through its own path.
inline void checkRows(const char *target, const SheetRows &rows)
{
    for (const qsizetype i : ExchangeDataRows(rows)) {
        const RowCells cells = rows.cells(i);
        const int column = FailingColumn(cells);
        if (column < 0 || column > 10) {
            std::fprintf(stderr, "%s: row %d fails in column %d\n", target, rows.row(i), column);
            std::abort();
        }
        if (column == 0)
            ExchangeRowFromCells(cells);
    }
}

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
