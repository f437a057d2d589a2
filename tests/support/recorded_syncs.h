#pragma once
// What a write that must survive a power cut did, in order: every fsync
// (the file's path and its size at that moment), every rename and every
// new name (link) of the process, while recording is on. Include in ONE
// source of a test program only: it replaces the C library's fsync, rename,
// renameat2 and linkat for the whole program with ones that record and then
// do the real call.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <QFile>
#include <QString>
#include <QStringList>

namespace syncrecord {

struct Record {
    std::mutex mutex;
    bool on = false;
    QStringList calls; // "fsync <path> <size>", "rename <from> <to>", "link <from> <to>"
};

inline Record &record()
{
    static Record r;
    return r;
}

inline void note(const QString &call)
{
    Record &r = record();
    std::lock_guard guard(r.mutex);
    if (r.on)
        r.calls << call;
}

// Records from now on, the earlier calls forgotten.
inline void start()
{
    Record &r = record();
    std::lock_guard guard(r.mutex);
    r.calls.clear();
    r.on = true;
}

// Stops and gives what was recorded.
inline QStringList stop()
{
    Record &r = record();
    std::lock_guard guard(r.mutex);
    r.on = false;
    return r.calls;
}

inline QString syncOf(const QString &path, qint64 size)
{
    return QStringLiteral("fsync %1 %2").arg(path).arg(size);
}

inline QString renameOf(const QString &from, const QString &to)
{
    return QStringLiteral("rename %1 %2").arg(from, to);
}

inline QString linkOf(const QString &from, const QString &to)
{
    return QStringLiteral("link %1 %2").arg(from, to);
}

// name as seen from the folder fd (AT_FDCWD: the current folder), as a path.
inline QString pathAt(int fd, const char *name)
{
    if (name[0] == '/')
        return QFile::decodeName(name);
    char path[4096];
    const QByteArray link = fd == AT_FDCWD ? QByteArray("/proc/self/cwd") : "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    return n > 0 ? QFile::decodeName(QByteArray(path, int(n))) + QLatin1Char('/') + QFile::decodeName(name) : QString();
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace syncrecord

extern "C" int fsync(int fd)
{
    static const auto realSync = syncrecord::real<int (*)(int)>("fsync");
    char path[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    struct stat st {};
    if (n > 0 && ::fstat(fd, &st) == 0)
        syncrecord::note(syncrecord::syncOf(QFile::decodeName(QByteArray(path, int(n))), S_ISREG(st.st_mode) ? qint64(st.st_size) : -1));
    return realSync(fd);
}

extern "C" int rename(const char *from, const char *to) __THROW
{
    static const auto realRename = syncrecord::real<int (*)(const char *, const char *)>("rename");
    syncrecord::note(syncrecord::renameOf(QFile::decodeName(from), QFile::decodeName(to)));
    return realRename(from, to);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) __THROW
{
    static const auto realRename = syncrecord::real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    syncrecord::note(syncrecord::renameOf(syncrecord::pathAt(fromFolder, from), syncrecord::pathAt(toFolder, to)));
    return realRename(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) __THROW
{
    static const auto realLink = syncrecord::real<int (*)(int, const char *, int, const char *, int)>("linkat");
    syncrecord::note(syncrecord::linkOf(syncrecord::pathAt(fromFolder, from), syncrecord::pathAt(toFolder, to)));
    return realLink(fromFolder, from, toFolder, to, flags);
}
