// The workbook import's reading of a file of any bytes, as the import reads
// it: the reader program reads the file in a child (a library fault there
// only makes the file unreadable), this process decodes what it wrote, then
// the first worksheet's data rows, the check of each row's cells and the
// rows' values. Legacy workbooks have workbook_xls; the decoding of output
// no reader wrote is workbook_cells.

#include "exchange/workbook.h"
#include "fuzz/workbook_rows.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzworkbook::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xlsx");
    fuzzsupport::writeFile(path, data, size);
    if (DetectWorkbookFormat(path) == WorkbookFormat::Xls)
        return 0;
    if (const std::optional<SheetRows> rows = ReadWorkbookRows(path))
        fuzzworkbook::checkRows("workbook_file", *rows);
    return 0;
}
