#pragma once
// Readers of outside files whose libraries misbehave on crafted input run as
// programs of their own; whatever goes wrong there only makes the file
// unreadable. The child gets an address-space ceiling, dies with the
// program that started it, and is ended when it reports no progress for too
// long; the waiting thread goes on handling its events (not the user's
// input), so a window keeps painting meanwhile.

#include "platform/process/sanitized_build.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// Address space a reader may take: a crafted file that would have it fill
// more fails there instead. The readers hold a sheet row by row and their
// texts within a bound of their own (a full sheet of 1048576 exchange rows
// takes some 60 MB); this ceiling is the last guard, not the measure.
inline constexpr qint64 kReaderMemoryBytes = qint64(3) << 30;

// Sanitizers reserve terabytes of address space for their shadow memory: a
// reader built with them (as the programs then are) gets no ceiling.
inline constexpr bool kReaderCeilingApplies = !kSanitizedBuild;

struct ReaderLimits {
    // The child is killed when this long passes without output on either
    // channel (a reader reports progress by writing to its standard error).
    int quietMs = 60000;
    qint64 memoryBytes = kReaderMemoryBytes;
    // Called on the waiting thread whenever the child reports progress.
    std::function<void()> progress = {};
    // When set, gets the child's standard output piece by piece as it comes,
    // which is then not kept: the run gives an empty array. When it returns
    // false the child is ended and the run gives nothing.
    std::function<bool(QByteArrayView)> output = {};
};

// The helper program's path: beside the running program, else in
// PLATORIX_BIN_DIR (tests and tools run from other folders of the build).
QString readerProgram(const QString &name);

// The program's standard output; nothing when it is missing, crashes,
// aborts, fails, or stays quiet beyond the limit (then it is killed).
std::optional<QByteArray> runReaderProgram(const QString &name, const QStringList &arguments,
                                           const ReaderLimits &limits);

// For the reader program: tells the program that started it that reading
// goes on. Cheap enough to call for every cell.
void reportReaderProgress();

} // namespace platform
