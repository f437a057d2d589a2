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

// How a link in the file's own place is taken.
enum class Links {
    Follow, // to the file it leads to
    Refuse, // a link is Unreadable (a name the program itself writes)
};

// The one way any file that the user named or another program could have
// put in place is opened: read-only, without waiting on a FIFO's writer,
// kept only when it is a regular file. A descriptor in blocking mode, which
// the caller closes, or -1 with the state. Nothing is asked of files this
// process has open already: the callers that may meet one see to that.
int openRegularFile(const QString &path, UserFileState &state, Links links = Links::Follow);

// Reads the first size bytes of the regular file path leads to: through the
// descriptor this process has open on it when it has one (see open_here.h),
// else through one of its own, opened as openRegularFile opens. False when
// it is no regular file, cannot be read or is shorter.
bool readStartOfFile(const QString &path, void *buffer, qsizetype size);

// Opens path read-only into file (which then owns the descriptor); any
// other state leaves file closed. The open never waits on a FIFO's writer.
// A file this process has open already is Unreadable (see open_here.h).
UserFileState openUserFile(QFile &file, const QString &path);

// The same test for a path handed on to a library or program that opens it
// by name; nothing stays open. A file this process has open already is
// judged by that descriptor, without an open of its own.
UserFileState checkUserFile(const QString &path);

} // namespace platform
