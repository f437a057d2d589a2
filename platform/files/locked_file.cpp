#include "platform/files/locked_file.h"
#include "platform/files/open_here.h"

#include "platform/steps/write_steps.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kPollMs = 20;

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString linkTarget(const QString &path)
{
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        info = QFileInfo(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

LockedFile::~LockedFile() { close(); }

void LockedFile::close()
{
    if (fd_ >= 0)
        ::close(fd_); // the lock goes with the last descriptor
    fd_ = -1;
}

LockedFile::Result LockedFile::open(const QString &path, int flags, int waitMs)
{
    close();
    created_ = false;
    // O_EXCL below would refuse a link that leads nowhere yet.
    const QByteArray name = QFile::encodeName((flags & O_NOFOLLOW) ? path : linkTarget(path));
    // Held by this program already (an open catalogue): its holder's record
    // locks would go with our descriptor, and our lock could never be had.
    if (isOpenHere(QFile::decodeName(name)))
        return Result::Busy;
    const bool mayCreate = flags & O_CREAT;
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC | O_NOCTTY;
    const QDeadlineTimer deadline(qMax(0, waitMs));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // O_NONBLOCK: a FIFO under the name must not hold the open.
        bool made = false;
        int fd = ::open(name.constData(), base | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT && mayCreate) {
            fd = ::open(name.constData(), base | O_NONBLOCK | O_CREAT | O_EXCL, 0666);
            made = fd >= 0;
            if (fd < 0 && errno == EEXIST)
                continue; // another program made it meanwhile
            if (made)
                steps::reach("locked file: created");
        }
        if (fd < 0)
            return errno == ELOOP || errno == ENXIO ? Result::NotRegular : Result::Failed;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return Result::NotRegular;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK && !deadline.hasExpired()) {
            steps::reach("locked file: waiting");
            QThread::msleep(kPollMs);
        }
        if (rc != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            // Busy: whoever holds the file we made is writing into it now.
            if (made && !busy)
                ::unlink(name.constData());
            return busy ? Result::Busy : Result::Failed;
        }
        // The holder before us may have renamed another file over the name,
        // or removed it: the lock must be on what the name leads to now.
        struct stat now {};
        const int rcStat = (flags & O_NOFOLLOW) ? ::lstat(name.constData(), &now) : ::stat(name.constData(), &now);
        if (rcStat == 0 && sameFile(now, held)) {
            fd_ = fd;
            created_ = made;
            return Result::Locked;
        }
        ::close(fd);
        if (deadline.hasExpired())
            return Result::Busy;
    }
    return Result::Failed;
}

} // namespace platform
