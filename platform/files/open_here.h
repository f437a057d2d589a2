#pragma once
// Closing any descriptor of a file drops every record lock this process
// holds on it: a database engine's locks on a file it has open vanish when
// anything else in the program opens and closes that file, and other
// programs then take the file for unused. So a file this process has open
// already is not opened again beside its holder.

#include <QString>

namespace platform {

// A descriptor this process has open on the file path leads to (links
// followed), a readable one where there is one; -1 when there is none or
// the path leads nowhere. The descriptor stays its holder's: read it with
// pread only, never close it.
int descriptorOpenHere(const QString &path);

inline bool isOpenHere(const QString &path) { return descriptorOpenHere(path) >= 0; }

// Whether any program uses the file path leads to: this process has it
// open, or some process holds a lock on it (record locks of either kind, or
// flock), as database engines do on the files of a database they have open.
// A file open here is not opened again to ask.
bool isInUseByAnyProgram(const QString &path);

// Copies the file source leads to into a new file target, as QFile::copy
// does; a file this process has open is read through the descriptor it
// has. False, with no target left, on any failure.
bool copyFile(const QString &source, const QString &target);

} // namespace platform
