#pragma once
// What an export into a file came to.

#include <QString>

enum class ExportOutcome {
    Written,
    Busy,   // another program's export held the file for the whole wait, or another program has it open
    Failed, // it could not be opened, read or written; the file is as it was
};

// How long an export waits for another program's export into the same file
// before it says the file is in use.
inline constexpr int kExportLockWaitMs = 10000;
// The wait in force: kExportLockWaitMs unless set otherwise (0 restores it).
int ExportLockWaitMs();
void SetExportLockWaitMs(int ms);

// "File in use by another program.", followed by the file's name.
inline constexpr int kTextFileInUse = 2135;

// Whether an export may write the file at path: a new name always (its
// folder decides when the file is made); an existing file only when this
// user may write it and its mode leaves it writable to someone. A file
// marked read-only for all is the user's word, also for the superuser,
// whom the system lets write it all the same.
bool TargetMayBeWritten(const QString &path);

// Whether another program has the file open for editing, so that rows
// written now would be lost when it saves: LibreOffice's lock file beside
// it (".~lock.NAME#"), or a lock another process holds on the file itself
// (fcntl or flock). Nothing is locked by asking.
bool TargetOpenElsewhere(const QString &path);

// LibreOffice's lock file beside the file, or beside the file a link names;
// empty when there is none.
QString LockFileBeside(const QString &path);

// "If no program has it open any more, remove its lock file:", followed by
// the lock file's path on a line of its own.
inline constexpr int kTextRemoveLockFile = 2424;

// What an export refused for another program having the file open says:
// text kTextFileInUse and the file's name and, when that program's lock file
// lies beside it, the lock file, which a program that ended without
// removing it (a crash) leaves behind, refusing every export until the
// user removes it.
QString FileInUseText(const QString &fileName);

// The same for a file this export holds open under its exclusive whole-file
// lock (flock) on heldFd: asked on that descriptor, since a second one of
// the same file would meet that lock and, closed, drop the process's record
// locks on it.
bool TargetOpenElsewhereWhileHeld(const QString &path, int heldFd);
