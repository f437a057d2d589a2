// The workbook import's reading of a file of any bytes (xlsx or ods, told by
// content): the first worksheet, its data rows, the check of each row's
// cells and the rows' values. Legacy workbooks have their own target
// (workbook_xls): FreeXL's known over-read would stop every run here.

#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#ifndef FUZZ_LEGACY_WORKBOOK
#define FUZZ_LEGACY_WORKBOOK 0
#endif
constexpr bool kLegacy = FUZZ_LEGACY_WORKBOOK;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xls");
    fuzzsupport::writeFile(path, data, size);
    if ((DetectWorkbookFormat(path) == WorkbookFormat::Xls) != kLegacy)
        return 0;
    const std::optional<SheetContent> sheet = ReadWorkbook(path);
    if (!sheet)
        return 0;
    for (const int row : ExchangeDataRows(*sheet)) {
        const int column = FailingColumn(*sheet, row);
        if (column < 0 || column > 10) {
            std::fprintf(stderr, "workbook_file: row %d fails in column %d\n", row, column);
            std::abort();
        }
        if (column == 0)
            ExchangeRowFromSheet(*sheet, row);
    }
    return 0;
}
