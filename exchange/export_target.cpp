#include "exchange/export_target.h"

#include "platform/files/locked_file.h"
#include "platform/files/user_file.h"
#include "shared/taal.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int exportLockWait = kExportLockWaitMs;
}

int ExportLockWaitMs() { return exportLockWait; }
void SetExportLockWaitMs(int ms) { exportLockWait = ms > 0 ? ms : kExportLockWaitMs; }

bool TargetMayBeWritten(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT;
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return false;
    return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0;
}

namespace {

// The name of LibreOffice's lock file beside the file.
QString lockFileName(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#');
}

// LibreOffice's lock file beside the file: it has the file open.
bool lockFileBeside(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(lockFileName(path)).constData(), &st) == 0;
}

// F_GETLK only asks: it reports a lock of another process (a record lock
// or an open file description's) that a write lock would meet.
bool recordLockOfAnother(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

bool TargetOpenElsewhere(const QString &path)
{
    if (lockFileBeside(path))
        return true;
    // Opened as every file the user names is: never a file this process
    // holds open (whose locks a close would drop), never a FIFO.
    QFile file;
    if (platform::openUserFile(file, path) != platform::UserFileState::Regular)
        return false;
    const int fd = file.handle();
    bool held = recordLockOfAnother(fd);
    if (!held) {
        // An exclusive flock keeps out a shared one, taken and let go at once.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    return held;
}

bool TargetOpenElsewhereWhileHeld(const QString &path, int heldFd)
{
    // Another process's whole-file lock would have kept ours out.
    return lockFileBeside(path) || recordLockOfAnother(heldFd);
}

QString LockFileBeside(const QString &path)
{
    for (const QString &file : {path, platform::linkTarget(path)})
        if (lockFileBeside(file))
            return lockFileName(file);
    return {};
}

QString FileInUseText(const QString &fileName)
{
    QString text = GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName);
    if (const QString lockFile = LockFileBeside(fileName); !lockFile.isEmpty())
        text += QLatin1Char('\n') + GetTaalTekst({kTextRemoveLockFile, kTextRemoveLockFile + 1}) + QLatin1Char('\n')
                + QDir::toNativeSeparators(lockFile);
    return text;
}
