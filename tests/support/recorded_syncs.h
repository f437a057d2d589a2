#pragma once
// What a write that must survive a power cut did, in order: every fsync
// (the file's path and its size at that moment) and every rename of the
// process, while recording is on. Include in ONE source of a test program
// only: it replaces the C library's fsync and rename for the whole program
// with ones that record and then do the real call.

#include <dlfcn.h>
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
    QStringList calls; // "fsync <path> <size>", "rename <from> <to>"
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
