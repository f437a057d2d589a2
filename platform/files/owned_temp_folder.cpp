#include "platform/files/owned_temp_folder.h"

#include <QDir>
#include <QFile>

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
    QDir(path_).removeRecursively();
    ::close(lock_);
}

void OwnedTempFolder::removeAbandoned(const QString &prefix)
{
    const QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.size() != prefix.size() + 6)
            continue;
        const QString path = temp.absoluteFilePath(name);
        const int fd = lockFolder(QFile::encodeName(path), LOCK_EX | LOCK_NB);
        if (fd < 0)
            continue; // its owner lives
        QDir(path).removeRecursively();
        ::close(fd);
    }
}

} // namespace platform
