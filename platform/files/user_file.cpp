/*
 * Opens files read-only and without blocking, keeps them only when fstat shows a regular file,
 * then clears O_NONBLOCK. The helpers first look for a descriptor this process already holds and
 * use it without closing it. A flag records which descriptors they opened themselves, and only
 * those are closed.
 */
#include "platform/files/user_file.h"
#include "platform/files/open_here.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int openRegularFile(const QString &path, UserFileState &state, Links links)
{
    if (path.isEmpty()) {
        state = UserFileState::Missing;
        return -1;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        // ENOTDIR means a folder in the path is not a folder, so the file counts as missing just
        // as with ENOENT.
        state = (errno == ENOENT || errno == ENOTDIR) ? UserFileState::Missing : UserFileState::Unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        state = UserFileState::NotRegular;
        ::close(fd);
        return -1;
    }
    const int mode = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK is needed only for the open. It is cleared so that later reads block, and a
    // failure to clear it makes the file Unreadable.
    if (mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        state = UserFileState::Unreadable;
        ::close(fd);
        return -1;
    }
    state = UserFileState::Regular;
    return fd;
}

namespace {

// A descriptor on the regular file path leads to: the one this process has
// open already (owned false; never to be closed), else one of its own.
int regularDescriptor(const QString &path, UserFileState &state, bool &owned)
{
    owned = false;
    if (const int held = descriptorOpenHere(path); held >= 0) {
        struct stat st {};
        if (::fstat(held, &st) != 0) {
            state = UserFileState::Unreadable;
            return -1;
        }
        // A held descriptor on a file that is not regular yields NotRegular and -1. owned stays
        // false, so it is not closed.
        state = S_ISREG(st.st_mode) ? UserFileState::Regular : UserFileState::NotRegular;
        return state == UserFileState::Regular ? held : -1;
    }
    const int fd = openRegularFile(path, state);
    owned = fd >= 0;
    return fd;
}

} // namespace

bool readStartOfFile(const QString &path, void *buffer, qsizetype size)
{
    UserFileState state;
    bool owned = false;
    const int fd = regularDescriptor(path, state, owned);
    if (fd < 0)
        return false;
    // A short read fails: a 10-byte file asked for 16 bytes returns false.
    const bool read = ::pread(fd, buffer, size_t(size), 0) == ssize_t(size);
    if (owned)
        ::close(fd);
    return read;
}

UserFileState openUserFile(QFile &file, const QString &path)
{
    if (file.isOpen())
        file.close();
    // Its holder's locks would go with our descriptor.
    if (isOpenHere(path))
        return UserFileState::Unreadable;
    UserFileState state;
    const int fd = openRegularFile(path, state);
    if (fd < 0)
        return state;
    // On success QFile owns fd through AutoCloseHandle. On failure it does not, so fd is closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return UserFileState::Unreadable;
    }
    return state;
}

UserFileState checkUserFile(const QString &path)
{
    UserFileState state;
    bool owned = false;
    const int fd = regularDescriptor(path, state, owned);
    // Only a descriptor opened by regularDescriptor itself is closed. A held one is never closed.
    if (owned)
        ::close(fd);
    return state;
}

} // namespace platform
