// platorix-xls-reader FILE: writes the cells of the legacy workbook's first
// worksheet to standard output (see xls_cells.h).
// platorix-xls-reader --workbook FILE: the same for an .xlsx or .ods file,
// in EncodeSheet's form (exchange/workbook.h).
// Exit 0 when read, 1 when not, 2 on a wrong call.

#include "exchange/workbook.h"
#include "exchange/xls_reader/xls_cells.h"
#include "platform/process/file_size_limit.h"
#include "platform/process/reader_program.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

bool writeOut(QByteArrayView piece)
{
    return std::fwrite(piece.data(), 1, size_t(piece.size()), stdout) == size_t(piece.size());
}

} // namespace

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    // A cell's texts are made and let go one after another, each some pages
    // long; handing those pages back to the system each time and faulting
    // them in again costs more than the reading. This program lives only
    // for one file: its freed memory stays with it.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    // The program waiting for this one ends it when it hears nothing for long.
    SetInProcessReadingProgress(platform::reportReaderProgress);
    if (argc == 3 && std::strcmp(argv[1], "--workbook") == 0) {
        const QString path = QFile::decodeName(argv[2]);
        // A legacy file here would start this program again.
        const WorkbookFormat format = DetectWorkbookFormat(path);
        if (format != WorkbookFormat::Xlsx && format != WorkbookFormat::Ods)
            return 1;
        // Sent as it is read: the sheet is never held whole.
        const bool read = StreamWorkbookInProcess(path, writeOut);
        return read && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2)
        return 2;
    return xlscells::WriteXlsCells(QByteArray(argv[1]), writeOut, platform::reportReaderProgress) && std::fflush(stdout) == 0 ? 0 : 1;
}
