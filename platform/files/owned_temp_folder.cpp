#include "platform/files/owned_temp_folder.h"

#include "platform/files/owned_removal.h"
#include "platform/steps/write_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The folder at path locked, or -1. A folder removed before the lock was
// taken is not held: its descriptor then names no folder any more.
int lockFolder(const QByteArray &path, int how)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    struct stat held {}, named {};
    if (rc != 0 || ::fstat(fd, &held) != 0 || held.st_nlink == 0 || ::lstat(path.constData(), &named) != 0
        || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

OwnedTempFolder::OwnedTempFolder(const QString &prefix)
{
    for (int attempt = 0; attempt < 10 && lock_ < 0; ++attempt) {
        QByteArray name = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix) + "XXXXXX";
        if (!::mkdtemp(name.data()))
            return;
        // Another program's clearing may take it before the lock is held: then another.
        lock_ = lockFolder(name, LOCK_EX);
        if (lock_ >= 0)
            path_ = QFile::decodeName(name);
        else
            ::rmdir(name.constData());
    }
}

OwnedTempFolder::~OwnedTempFolder()
{
    if (lock_ < 0)
        return;
    const QFileInfo info(path_);
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeOwnedContents(lock_);
    if (parent >= 0) {
        removeIfSame(parent, QFile::encodeName(info.fileName()).constData(), lock_, true);
        ::close(parent);
    }
    ::close(lock_);
}

void OwnedTempFolder::removeAbandoned(const QString &prefix)
{
    // Other users write into the temporary folder too: only what this user
    // made there is looked at, through descriptors, so that nothing swapped
    // in meanwhile is followed.
    const QString tempPath = QDir::tempPath();
    const int temp = ::open(QFile::encodeName(tempPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0)
        return;
    for (const QString &name : QDir(tempPath).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.size() != prefix.size() + 6)
            continue;
        const QByteArray entry = QFile::encodeName(name);
        const int fd = openOwned(temp, entry.constData(), true);
        if (fd < 0)
            continue;
        struct stat st {};
        // Made by mkdtemp: no access for anyone else. Its owner still lives when it is locked.
        if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        steps::reach("temp clean-up: checked");
        if (removeOwnedContents(fd))
            removeIfSame(temp, entry.constData(), fd, true);
        ::close(fd);
    }
    ::close(temp);
}

} // namespace platform
