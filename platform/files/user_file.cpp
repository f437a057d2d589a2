#include "platform/files/user_file.h"
#include "platform/files/open_here.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A descriptor in blocking mode on a regular file, or -1 with the state.
int openRegular(const QString &path, UserFileState &state)
{
    if (path.isEmpty()) {
        state = UserFileState::Missing;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        state = (errno == ENOENT || errno == ENOTDIR) ? UserFileState::Missing : UserFileState::Unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        state = UserFileState::NotRegular;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        state = UserFileState::Unreadable;
        ::close(fd);
        return -1;
    }
    state = UserFileState::Regular;
    return fd;
}

} // namespace

UserFileState openUserFile(QFile &file, const QString &path)
{
    if (file.isOpen())
        file.close();
    // Its holder's locks would go with our descriptor.
    if (isOpenHere(path))
        return UserFileState::Unreadable;
    UserFileState state;
    const int fd = openRegular(path, state);
    if (fd < 0)
        return state;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return UserFileState::Unreadable;
    }
    return state;
}

UserFileState checkUserFile(const QString &path)
{
    if (const int held = descriptorOpenHere(path); held >= 0) {
        struct stat st {};
        if (::fstat(held, &st) != 0)
            return UserFileState::Unreadable;
        return S_ISREG(st.st_mode) ? UserFileState::Regular : UserFileState::NotRegular;
    }
    UserFileState state;
    const int fd = openRegular(path, state);
    if (fd >= 0)
        ::close(fd);
    return state;
}

} // namespace platform
