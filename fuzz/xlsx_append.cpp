// The export's part editor on a target workbook of any bytes, as the export
// hands it the file: a workbook it takes is edited, and the edited workbook
// opens again with the new rows where they were put, every part whole. The
// reading of such a file (the import's, and the export's before it edits) is
// workbook_file.

#include "exchange/workbook.h"
#include "exchange/xlsx_append.h"
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "xlsx_append: %s\n", what);
    std::abort();
}

constexpr int kLimit = 65536;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<XlsxAppend> book = XlsxAppend::open(bytes);
    if (!book)
        return 0;
    (void)book->sheetProtected();
    const int first = book->rowsEnd(kLimit);
    if (first < 0)
        fail("rows would go above the sheet");
    if (first + 2 > kLimit)
        return 0;
    SheetContent added;
    added.set(0, 0, SheetCell::ofText(QStringLiteral("Lied")));
    added.set(0, 9, SheetCell::ofText(QStringLiteral("Datum")));
    for (int row = first; row < first + 2; ++row) {
        added.set(row, 0, SheetCell::ofText(QStringLiteral("Band_x0041_ <&>")));
        added.set(row, 2, SheetCell::ofNumber(0.57));
        added.set(row, 6, SheetCell::ofDateTime(0.57, QString::fromLatin1(kTimeFormat)));
        added.set(row, 9, SheetCell::ofDateTime(1.005, QString::fromLatin1(kDateFormat)));
    }
    const QByteArray edited = book->withRows(added, true);
    if (edited.isEmpty())
        return 0;
    const std::optional<XlsxAppend> again = XlsxAppend::open(edited);
    if (!again)
        fail("the edited workbook does not open again");
    if (again->rowsEnd(kLimit) < first + 2)
        fail("the new rows are not listed where they were put");
    if (XlsxParts(edited).isEmpty())
        fail("a part of the edited workbook does not unpack whole");
    return 0;
}
