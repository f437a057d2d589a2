// platorix-toc-reader IMAGE: writes the disc image's table of contents to
// standard output as blank-separated offsets, nothing when it has none.
// IMAGE is a file or a disc drive; a name that is neither, or that cannot be
// read, is said on stderr in one line and nothing is written.
// Exit 0 when written, 1 when not, 2 on a wrong call.

#include "platform/cddb/toc.h"
#include "platform/process/command_line.h"
#include "platform/process/file_size_limit.h"
#include "platform/process/readable_file.h"

#include <QFile>

#include <cstdio>

namespace {

const char kUsage[] = "usage: platorix-toc-reader IMAGE   writes the table of contents of the cue sheet or disc\n"
                      "                                   image IMAGE as blank-separated frame offsets\n"
                      "       platorix-toc-reader --help  this text\n";

} // namespace

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    const platform::CommandLine line = platform::ReadCommandLine(platform::ArgumentsOf(argc, argv), kUsage);
    if (line.exitCode)
        return *line.exitCode;
    if (line.operands.size() != 1)
        return platform::Refuse(kUsage);
    // Else a missing file would read as an image without a table of contents.
    if (!platform::checkReadableFile("platorix-toc-reader", QFile::encodeName(line.operands.first())))
        return 1;
    const QByteArray text = cddb::tocText(cddb::readTocInProcess(line.operands.first())).toLatin1();
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
