#include "platform/files/owned_removal.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::atomic<uid_t> standIn{uid_t(-1)};

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Folders nested deeper than this are left: none of ours is.
constexpr int kMaxDepth = 64;

bool removeContents(int fd, int depth)
{
    // closedir closes the descriptor fdopendir took, so a duplicate is listed and fd stays open
    // for the *at calls below.
    const int listed = ::dup(fd);
    if (listed < 0)
        return false;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    // All names are gathered and the listing closed before anything is removed.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    bool empty = true;
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished after listing still allows an empty folder. Any other stat
            // failure means something may remain.
            empty = empty && errno == ENOENT;
            continue;
        }
        // Other users' entries are left in place, which makes the result false.
        if (st.st_uid != cleanupOwner()) {
            empty = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // A link is removed itself; what it leads to is not looked at.
            empty = (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) && empty;
            continue;
        }
        // Past kMaxDepth the subfolder is not opened and counts as a leftover.
        const int sub = depth < kMaxDepth ? openOwned(fd, name.c_str(), true) : -1;
        if (sub < 0) {
            empty = false;
            continue;
        }
        struct stat held {};
        // Swapped between the look and the open: left alone.
        if (::fstat(sub, &held) != 0 || !sameFile(held, st)) {
            ::close(sub);
            empty = false;
            continue;
        }
        // The subfolder is removed only once its contents are all gone. empty is last so this work
        // is still done after an earlier failure.
        empty = removeContents(sub, depth + 1) && removeIfSame(fd, name.c_str(), sub, true) && empty;
        ::close(sub);
    }
    // True only when each listed entry was removed or had vanished. Entries added after the
    // listing are not seen.
    return empty;
}

} // namespace

uid_t cleanupOwner()
{
    const uid_t owner = standIn.load();
    return owner == uid_t(-1) ? ::geteuid() : owner;
}

void setCleanupOwnerForTests(uid_t owner) { standIn.store(owner); }

int openOwned(int folder, const char *name, bool directory)
{
    // O_NONBLOCK: a FIFO under the name must not hold the open.
    const int fd = ::openat(folder, name,
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return -1;
    struct stat st {};
    // Owner and type are checked on the opened descriptor, so they describe what was actually
    // opened.
    if (::fstat(fd, &st) != 0 || st.st_uid != cleanupOwner() || (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool removeIfSame(int folder, const char *name, int fd, bool directory)
{
    struct stat named {}, held {};
    // The name is looked up without following links, so a link swapped in under it never matches
    // the held inode.
    if (::fstat(fd, &held) != 0 || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, held))
        return false;
    return ::unlinkat(folder, name, directory ? AT_REMOVEDIR : 0) == 0;
}

bool removeOwnedContents(int fd) { return removeContents(fd, 0); }

} // namespace platform
