#pragma once
// A file held under an exclusive lock (flock) while this object lives, so
// that two programs writing one file take turns instead of losing each
// other's work. Only programs that take the same lock are kept out.

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace platform {

// Writes all of bytes to the descriptor, as often as the system takes less;
// false on the first failure.
bool writeAll(int fd, QByteArrayView bytes);

// The file a name leads to: links followed to their end, also when that
// end does not exist yet; the name itself when it is no link.
QString linkTarget(const QString &path);

class LockedFile {
public:
    enum class Result {
        Locked,     // held; descriptor() is open
        Busy,       // another holder kept it for all of waitMs
        NotRegular, // a folder, FIFO, socket or device
        Failed,     // could not be opened or created
    };

    LockedFile() = default;
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Opens path with flags (O_RDONLY, O_RDWR, O_APPEND, O_NOFOLLOW; O_CREAT
    // makes a missing file with mode 0666 less the umask, where a link
    // leads when it leads nowhere yet) and locks it,
    // waiting up to waitMs for another holder. The lock is on the file the
    // name leads to once it is held: a holder that replaced the file by a
    // rename leaves its waiters on the new one. A file this process has
    // open already is Busy at once and is not opened.
    Result open(const QString &path, int flags, int waitMs = 0);
    // Gives up the lock and closes the file.
    void close();

    int descriptor() const { return fd_; }
    bool held() const { return fd_ >= 0; }
    // Whether this open made the file.
    bool created() const { return created_; }

private:
    int fd_ = -1;
    bool created_ = false;
};

} // namespace platform
