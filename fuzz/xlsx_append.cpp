// The export's part editor on a target workbook of any bytes, as the export
// hands it the file: a workbook the import reads and the editor takes is
// edited, and the edited workbook opens again with the new rows where they
// were put, every part whole; read again by the import's own reader, it
// holds the new rows where the export put them and every row it held
// before as it was. The reading of such a file alone (the import's, and
// the export's before it edits) is workbook_file.

#include "exchange/workbook.h"
#include "exchange/xlsx_append.h"
#include "fuzz/fuzz_support.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what, int row = -1, int column = -1)
{
    std::fprintf(stderr, "xlsx_append: %s (row %d, column %d)\n", what, row, column);
    std::abort();
}

constexpr int kLimit = 65536;

bool sameNumber(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameCell(const SheetCell &a, const SheetCell &b)
{
    return a.kind == b.kind && a.text == b.text && sameNumber(a.number, b.number) && a.numberFormat == b.numberFormat;
}

// The workbook as the import reads it (in this process: the reader program
// runs the same reading).
std::optional<SheetContent> importRead(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the workbook to read");
    file.close();
    return ReadWorkbookInProcess(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<XlsxAppend> book = XlsxAppend::open(bytes);
    if (!book)
        return 0;
    (void)book->sheetProtected();
    const QString folder = fuzzsupport::freshFolder();
    // The export reads the workbook as the import does first, and puts the
    // rows below every row it reads.
    const std::optional<SheetContent> before = importRead(folder + QStringLiteral("/before.xlsx"), bytes);
    if (!before)
        return 0;
    const int listed = book->rowsEnd(kLimit);
    if (listed < 0)
        fail("rows would go above the sheet");
    const int first = qMax(listed, qMax(before->lastRow() + 1, 1));
    if (first + 2 > kLimit)
        return 0;
    // The header goes in where the import reads no row 1.
    const bool withHeader = before->cells.empty() || before->cells.begin()->first.first != 0;
    SheetContent added;
    added.set(0, 0, SheetCell::ofText(QStringLiteral("Lied")));
    added.set(0, 9, SheetCell::ofText(QStringLiteral("Datum")));
    for (int row = first; row < first + 2; ++row) {
        added.set(row, 0, SheetCell::ofText(QStringLiteral("Band_x0041_ <&> Zoë")));
        added.set(row, 2, SheetCell::ofNumber(0.57));
        added.set(row, 6, SheetCell::ofDateTime(0.57, QString::fromLatin1(kTimeFormat)));
        added.set(row, 9, SheetCell::ofDateTime(1.005, QString::fromLatin1(kDateFormat)));
    }
    const QByteArray edited = book->withRows(added, withHeader);
    if (edited.isEmpty())
        return 0;
    const std::optional<XlsxAppend> again = XlsxAppend::open(edited);
    if (!again)
        fail("the edited workbook does not open again");
    if (again->rowsEnd(kLimit) < first + 2)
        fail("the new rows are not listed where they were put");
    if (XlsxParts(edited).isEmpty())
        fail("a part of the edited workbook does not unpack whole");

    // The import's reader finds the new rows where the export put them, and
    // every cell it read before where it was.
    const std::optional<SheetContent> after = importRead(folder + QStringLiteral("/after.xlsx"), edited);
    if (!after)
        fail("the import does not read the edited workbook");
    for (const auto &[at, cell] : added.cells) {
        const auto [row, column] = at;
        if (row == 0 && !withHeader)
            continue;
        const SheetCell &read = after->cell(row, column);
        if (read.kind != cell.kind)
            fail("a new cell reads as another kind", row, column);
        if (cell.kind == SheetCell::Text ? read.text != cell.text : std::abs(read.number - cell.number) > 1e-9)
            fail("a new cell reads as another value", row, column);
    }
    for (const auto &[at, cell] : after->cells) {
        const auto [row, column] = at;
        if ((row == 0 && withHeader) || (row >= first && row < first + 2))
            continue;
        if (!sameCell(cell, before->cell(row, column)))
            fail("a cell the export did not write reads otherwise", row, column);
    }
    for (const auto &[at, cell] : before->cells) {
        const auto [row, column] = at;
        if (!(row == 0 && withHeader) && !sameCell(cell, after->cell(row, column)))
            fail("a cell the workbook held is gone or changed", row, column);
        if (row >= first && row < first + 2)
            fail("a new row went over a row the import read", row, column);
    }
    return 0;
}
