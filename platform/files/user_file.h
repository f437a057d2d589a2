#pragma once
// Files the user names (imports, disc images, source catalogues, language
// files) are read only when they are regular files: a FIFO would block the
// open for good and a device such as /dev/zero never ends.

#include <QString>

class QFile;

namespace platform {

enum class UserFileState {
    Regular,     // a regular file, readable (links to one are followed)
    Missing,     // no such file
    NotRegular,  // a folder, FIFO, socket or device
    Unreadable,  // there, but it cannot be opened for reading
};

// Opens path read-only into file (which then owns the descriptor); any
// other state leaves file closed. The open never waits on a FIFO's writer.
// A file this process has open already is Unreadable (see open_here.h).
UserFileState openUserFile(QFile &file, const QString &path);

// The same test for a path handed on to a library or program that opens it
// by name; nothing stays open. A file this process has open already is
// judged by that descriptor, without an open of its own.
UserFileState checkUserFile(const QString &path);

} // namespace platform
