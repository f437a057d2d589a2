#include "platform/process/readable_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QString> whyUnreadable(const QByteArray &name)
{
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    if (name.isEmpty())
        return reason(ENOENT);
    // Looked at before it is opened: opening a FIFO would wake a writer that
    // waits on it, and a device of another kind may act on being opened.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return reason(errno);
    if (S_ISDIR(st.st_mode))
        return reason(EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return QStringLiteral("not a regular file");
    // Whether it may be read. O_NONBLOCK: a disc drive without a disc still
    // opens, so the reader can say it holds no table of contents.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return reason(errno);
    ::close(fd);
    return std::nullopt;
}

bool checkReadableFile(const char *program, const QByteArray &name)
{
    const std::optional<QString> why = whyUnreadable(name);
    if (!why)
        return true;
    // The name's own bytes: what the user typed, whatever the locale makes of it.
    const QByteArray line = QByteArray(program) + ": " + name + ": " + why->toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    return false;
}

} // namespace platform
