// The workbook import's reading of a file of any bytes (xlsx or ods, told by
// content): the first worksheet, its data rows, the check of each row's
// cells and the rows' values. Legacy workbooks are read in a program of
// their own; workbook_xls fuzzes its reading and what the import makes of
// its output.

#include "exchange/workbook.h"
#include "fuzz/workbook_rows.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xlsx");
    fuzzsupport::writeFile(path, data, size);
    if (DetectWorkbookFormat(path) == WorkbookFormat::Xls)
        return 0;
    if (const std::optional<SheetContent> sheet = ReadWorkbookInProcess(path))
        fuzzworkbook::checkRows("workbook_file", *sheet);
    return 0;
}
