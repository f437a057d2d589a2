// The import's decoding of what the workbook reader wrote, in both of its
// forms, on any bytes: a reader that crashed or was cut off leaves output no
// reader writes. A sheet that decodes is checked as the import checks it,
// and the complete form must read back the same when written again.

#include "exchange/workbook.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    if (const std::optional<SheetContent> sheet = DecodeXlsCells(QByteArrayView(data, qsizetype(size))))
        fuzzworkbook::checkRows("workbook_cells", *sheet);
    if (const std::optional<SheetContent> sheet = DecodeSheet(QByteArrayView(data, qsizetype(size)))) {
        fuzzworkbook::checkRows("workbook_cells", *sheet);
        const QByteArray written = EncodeSheet(*sheet);
        const std::optional<SheetContent> again = DecodeSheet(written);
        if (!again || EncodeSheet(*again) != written)
            fuzzworkbook::fail("workbook_cells", "a decoded sheet does not read back when written again");
    }
    return 0;
}
