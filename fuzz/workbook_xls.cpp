// A legacy workbook of any bytes as the import reads it: the reader
// program's reading (run here in-process, so FreeXL's own faults still show)
// and the import's decoding of what the reader wrote. An input that is not
// a legacy workbook is taken as the reader's output itself, so the decoding
// also meets output no reader wrote (a crashed or cut-off child).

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
    QByteArray cells;
    static const QByteArray legacy("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const QByteArrayView bytes(data, qsizetype(size));
    if (bytes.startsWith(legacy)) {
        const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Import.xls");
        fuzzsupport::writeFile(path, data, size);
        cells = xlscells::ReadXlsCells(QFile::encodeName(path));
        if (cells.isEmpty())
            return 0;
        if (!DecodeXlsCells(cells)) {
            std::fprintf(stderr, "workbook_xls: the reader's output does not decode\n");
            std::abort();
        }
    } else {
        cells = bytes.toByteArray();
    }
    if (const std::optional<SheetContent> sheet = DecodeXlsCells(cells))
        fuzzworkbook::checkRows("workbook_xls", *sheet);
    return 0;
}
