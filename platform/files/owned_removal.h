#pragma once
// Taking away what a program of this user left behind (temporary folders,
// half-written copies) in folders other users may write too. Only what this
// user owns is touched, and each removal is made relative to a descriptor of
// the folder checked, so a name swapped for a link meanwhile is never
// followed: at worst the link itself goes.

#include <sys/types.h>

namespace platform {

// The user whose leftovers are taken away: the process's effective user.
uid_t cleanupOwner();
// Tests stand in another user for the owner; uid_t(-1) restores the process's own.
void setCleanupOwnerForTests(uid_t owner);

// A descriptor on name in the folder (a descriptor), opened without
// following a link, when it is a folder (directory) or a regular file that
// cleanupOwner() owns; -1 otherwise. The caller closes it.
int openOwned(int folder, const char *name, bool directory);

// Removes name from the folder when the name still leads to the file or
// folder that fd holds (a folder must be empty by then). True when removed.
bool removeIfSame(int folder, const char *name, int fd, bool directory);

// Removes from the folder fd everything in it that cleanupOwner() owns,
// folders with their contents, never following a link (a link is removed as
// the link it is). True when the folder is empty afterwards.
bool removeOwnedContents(int fd);

} // namespace platform
