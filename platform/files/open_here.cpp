/*
 * Finds whether this process already holds a descriptor on a file by comparing the device and
 * inode of each entry under /proc/self/fd with those of the file. Two helpers build on that. The
 * use check answers at once for a file held here and probes other files for locks. The copy reads
 * a held file through its holder's descriptor instead of opening it again.
 */
#include "platform/files/open_here.h"
#include "platform/files/user_file.h"

#include <QFile>

#include <cerrno>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int descriptorOpenHere(const QString &path)
{
    struct stat target {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &target) != 0)
        return -1;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    const int own = ::dirfd(dir);
    int found = -1;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries are descriptor numbers. Any entry that is not wholly a number is skipped, and so
        // is the listing's own descriptor.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        struct stat st {};
        if (::fstat(int(fd), &st) != 0 || st.st_dev != target.st_dev || st.st_ino != target.st_ino)
            continue;
        found = int(fd);
        // A write-only match is kept but the search goes on, so a readable one wins. With
        // descriptor 5 (O_WRONLY) and descriptor 7 (O_RDWR) on the file, 7 is returned in either
        // listing order.
        if ((::fcntl(found, F_GETFL) & O_ACCMODE) != O_WRONLY)
            break;
    }
    ::closedir(dir);
    return found;
}

bool isInUseByAnyProgram(const QString &path)
{
    if (isOpenHere(path))
        return true;
    // Not open here, so this descriptor's close drops no lock of ours.
    UserFileState state;
    const int fd = openRegularFile(path, state);
    if (fd < 0)
        return false;
    // An open-file-description query meets every other holder's record lock.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // A whole-file write-lock probe sees any conflicting record lock held through another open
    // file description. When nothing conflicts, l_type comes back F_UNLCK.
    bool used = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!used) {
        // flock locks are not seen by the record-lock query, so a non-blocking exclusive flock is
        // tried and released at once. Only EWOULDBLOCK counts as use.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            used = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return used;
}

bool copyFile(const QString &source, const QString &target)
{
    const int held = descriptorOpenHere(source);
    if (held < 0)
        return QFile::copy(source, target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // pread takes its own offset, so the holder's file position is left unchanged.
        const ssize_t n = ::pread(held, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero read is the end of the file. The copy succeeds only when flush and close report
        // no error.
        if (n == 0 && out.flush()) {
            out.close();
            return out.error() == QFileDevice::NoError;
        }
        if (n <= 0 || out.write(buffer, n) != n)
            break;
        at += n;
    }
    // Any read or write failure removes the partial target.
    out.remove();
    return false;
}

} // namespace platform
