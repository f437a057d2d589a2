#pragma once
// Whether a helper program can read the file it is named, asked before it
// reads: a name that is no file must not pass for a file without contents.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Why the file named `name` (its bytes as given, so that a name the locale
// cannot decode is still asked about) cannot be read; nothing when it can.
// Readable are a regular file and a block device (a disc drive) this process
// may open for reading. The name is opened without waiting, so a FIFO's
// answer comes at once; a FIFO, a socket or a character device are no file
// to read.
std::optional<QString> whyUnreadable(const QByteArray &name);

// For a program run from a shell: true when the file can be read, else the
// reason on stderr in one line, "program: name: reason", and false.
bool checkReadableFile(const char *program, const QByteArray &name);

} // namespace platform
