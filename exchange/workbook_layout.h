#pragma once
// The exchange layout of a worksheet: header in row 1, one song a row in
// columns A to J. Pure functions over SheetContent (rows 0-based here:
// row 0 is the sheet's row 1).

#include "exchange/exchange_row.h"
#include "exchange/workbook.h"

#include <QList>
#include <QStringList>

inline constexpr int kWorkbookRowLimit = 65536;

// A sheet the export may add to: one worksheet, no formulas, nothing beyond
// column J, and row 1 empty or all texts.
bool InExchangeLayout(const SheetRows &rows);

struct AppendResult {
    int written = 0;
    bool full = false; // rows were left over for want of room
};
// Adds rows one at a time, as AppendExchangeRows does, so the rows need not
// be gathered first.
class ExchangeRowAppender {
public:
    // Writes the header into row 1 when that row is empty. The rows go
    // below the last used row, and not above firstRow.
    ExchangeRowAppender(SheetContent &sheet, const QStringList &header, int rowLimit = kWorkbookRowLimit,
                        int firstRow = 0);
    // The row below the last used row; false (and full) when rowLimit leaves
    // no room for it.
    bool add(const ExportRegel &row);
    const AppendResult &result() const { return done; }

private:
    SheetContent &sheet;
    int rowLimit;
    int next;
    AppendResult done;
    // One copy of each format for every cell that carries it.
    const QString timeFormat;
    const QString dateFormat;
};

// Writes the header into row 1 when that row is empty, then the rows below
// the last used row, as long as rows stay within rowLimit.
AppendResult AppendExchangeRows(SheetContent &sheet, const QStringList &header, const QList<ExportRegel> &rows,
                                int rowLimit = kWorkbookRowLimit);

// The data rows an import reads: 1 to the last used row (0-based), every
// row that is entirely empty left out; row 0 too when its cells have the
// kinds the import accepts (a song, never the header).
QList<int> ExchangeDataRows(const SheetContent &sheet);

// 0 when the row's cells have the kinds the import accepts, else the last
// column (1 to 10) that fails.
int FailingColumn(const SheetContent &sheet, int row);
int FailingColumn(const RowCells &cells);

// The same for rows held packed: indexes into rows.
QList<qsizetype> ExchangeDataRows(const SheetRows &rows);

// The row's values; nullopt when one cannot be held by the catalogue
// (texts beyond their widths, a side outside 0 to 255, a number outside
// 16 bits, fractional sides or numbers). Texts trimmed, except the type and
// place names, taken as the cells give them.
std::optional<ExportRegel> ExchangeRowFromSheet(const SheetContent &sheet, int row);
std::optional<ExportRegel> ExchangeRowFromCells(const RowCells &cells);
