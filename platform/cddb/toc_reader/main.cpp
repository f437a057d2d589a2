// platorix-toc-reader IMAGE: writes the disc image's table of contents to
// standard output as blank-separated offsets, nothing when it has none.
// Exit 0 when written, 1 when not, 2 on a wrong call.

#include "platform/cddb/toc.h"
#include "platform/process/file_size_limit.h"

#include <cstdio>

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    if (argc != 2)
        return 2;
    const QByteArray text = cddb::tocText(cddb::readTocInProcess(QString::fromLocal8Bit(argv[1]))).toLatin1();
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) != size_t(text.size()) || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
