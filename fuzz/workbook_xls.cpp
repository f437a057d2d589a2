// A legacy workbook of any bytes as the import reads it: the reader
// program's reading (here in-process, so FreeXL's own faults still show)
// and the import's decoding of what the reader wrote, which must always
// decode. The decoding of output no reader wrote is workbook_cells.

#include "exchange/workbook.h"
#include "exchange/xls_reader/xls_cells.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/workbook_rows.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xls");
    fuzzsupport::writeFile(path, data, size);
    if (DetectWorkbookFormat(path) != WorkbookFormat::Xls)
        return 0;
    const QByteArray cells = xlscells::ReadXlsCells(QFile::encodeName(path));
    if (cells.isEmpty())
        return 0;
    const std::optional<SheetContent> sheet = DecodeXlsCells(cells);
    if (!sheet) {
        std::fprintf(stderr, "workbook_xls: the reader's output does not decode\n");
        std::abort();
    }
    fuzzworkbook::checkRows("workbook_xls", *sheet);
    return 0;
}
