// The import's decoding of what the workbook reader wrote (legacy or not), on any
// bytes: a reader that crashed or was cut off leaves output no reader
// writes. Kept apart from workbook_xls, which FreeXL's known over-read stops
// within seconds.

#include "exchange/workbook.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    if (const std::optional<SheetContent> sheet = DecodeXlsCells(QByteArrayView(data, qsizetype(size))))
        fuzzworkbook::checkRows("workbook_cells", *sheet);
    if (const std::optional<SheetContent> sheet = DecodeSheet(QByteArrayView(data, qsizetype(size))))
        fuzzworkbook::checkRows("workbook_cells", *sheet);
    return 0;
}
