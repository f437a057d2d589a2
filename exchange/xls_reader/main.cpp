// platorix-xls-reader FILE: writes the cells of the legacy workbook's first
// worksheet to standard output (see xls_cells.h).
// platorix-xls-reader --workbook FILE: the same for an .xlsx or .ods file,
// in EncodeSheet's form (exchange/workbook.h).
// A name that is no file or cannot be read is said on stderr in one line.
// Exit 0 when read, 1 when not, 2 on a wrong call.

#include "exchange/workbook.h"
#include "exchange/xls_reader/xls_cells.h"
#include "platform/process/command_line.h"
#include "platform/process/file_size_limit.h"
#include "platform/process/readable_file.h"
#include "platform/process/reader_program.h"

#include <QFile>

#include <cstdio>
#include <malloc.h>

namespace {

const char kUsage[] = "usage: platorix-xls-reader FILE              writes the cells of the first worksheet of the\n"
                      "                                             legacy workbook FILE (.xls)\n"
                      "       platorix-xls-reader --workbook FILE   the same for an .xlsx or .ods workbook\n"
                      "       platorix-xls-reader --help            this text\n";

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
    const platform::CommandLine line =
        platform::ReadCommandLine(platform::ArgumentsOf(argc, argv), kUsage, {}, {QStringLiteral("--workbook")});
    if (line.exitCode)
        return *line.exitCode;
    if (line.operands.size() != 1)
        return platform::Refuse(kUsage);
    const QString path = line.operands.first();
    // The file's name as given, byte for byte: a name the locale cannot
    // decode still names its file.
    QByteArray name = QFile::encodeName(path);
    for (int i = argc - 1; i > 0; --i)
        if (QFile::decodeName(argv[i]) == path) {
            name = argv[i];
            break;
        }
    if (!platform::checkReadableFile("platorix-xls-reader", name))
        return 1;
    if (line.flags.contains(QStringLiteral("--workbook"))) {
        // A legacy file here would start this program again.
        const WorkbookFormat format = DetectWorkbookFormat(path);
        if (format != WorkbookFormat::Xlsx && format != WorkbookFormat::Ods)
            return 1;
        // Sent as it is read: the sheet is never held whole.
        const bool read = StreamWorkbookInProcess(path, writeOut);
        return read && std::fflush(stdout) == 0 ? 0 : 1;
    }
    return xlscells::WriteXlsCells(name, writeOut, platform::reportReaderProgress) && std::fflush(stdout) == 0 ? 0 : 1;
}
