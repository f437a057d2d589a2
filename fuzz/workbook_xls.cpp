// A legacy workbook of any bytes as the import reads it: the reader program
// reads its records in a child (whatever goes wrong there ends as an
// unreadable file), this process decodes the cells it wrote and checks the
// rows. The decoding of output no reader wrote is workbook_cells.

#include "exchange/workbook.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzworkbook::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xls");
    fuzzsupport::writeFile(path, data, size);
    if (DetectWorkbookFormat(path) != WorkbookFormat::Xls)
        return 0;
    if (const std::optional<SheetRows> rows = ReadWorkbookRows(path))
        fuzzworkbook::checkRows("workbook_xls", *rows);
    return 0;
}
