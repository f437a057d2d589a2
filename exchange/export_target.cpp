#include "exchange/export_target.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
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
