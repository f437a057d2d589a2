#include "platform/files/open_here.h"

#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        struct stat st {};
        if (::fstat(int(fd), &st) != 0 || st.st_dev != target.st_dev || st.st_ino != target.st_ino)
            continue;
        found = int(fd);
        if ((::fcntl(found, F_GETFL) & O_ACCMODE) != O_WRONLY)
            break;
    }
    ::closedir(dir);
    return found;
}

} // namespace platform
