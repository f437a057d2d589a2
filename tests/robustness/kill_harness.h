#pragma once
// Runs a write in a child process and kills it (SIGKILL) at points chosen
// by a fixed schedule over the write's steps, then looks at the files in
// the parent. A step is a write, truncation, sync or deletion of a database
// file, or a named point of platform/steps; the child counts them and kills
// itself on reaching the chosen one, so every run stops at the same place.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace killharness {

struct WriteCase {
    QString name;
    // Parent: the files before the write, in an empty folder.
    std::function<void(const QString &folder)> prepare;
    // Child: the write. Everything it does until it returns counts as steps.
    std::function<void(const QString &folder)> write;
    // Parent: opens and checks the files as the next start would, failing the
    // current test when they are unusable; returns what they hold, then
    // "\n--files: " and the names of files left beside them.
    std::function<QString(const QString &folder)> inspect;
    // Run again on its own result the write gives that result once more
    // (false for a write that refuses to add what is already there).
    bool repeatable = true;
    // Parent: whether what a killed write left is sound, given the
    // inspections (files beside left out) before and after the whole write.
    // Unset: it must be one of the two.
    std::function<bool(const QString &found, const QString &before, const QString &after)> accepts = {};
    // Parent: when set, the write runs again on what each killed write left
    // (found: its inspection), also when it is not repeatable, and this
    // tells what is wrong with the files then (empty: nothing); after: the
    // whole write's inspection.
    std::function<QString(const QString &folder, const QString &found, const QString &after)> checkAgain = {};
    // Kill points tried (see killPoints): each costs two runs of the write.
    int points = 24;
};

// Call first in main(): when this process is a child started by runSchedule,
// runs its write and ends the process. Returns otherwise.
void runChildIfAsked(int argc, char **argv, const QList<WriteCase> &cases);

struct Schedule {
    int steps = 0;        // steps of the whole write
    QList<int> killedAt;  // the points tried
    QStringList failures; // one line per point whose files were wrong
};

// The points tried: every step when there are at most `points`, otherwise
// `points` steps spread evenly from the first to the last.
QList<int> killPoints(int steps, int points);

// For each point: a fresh copy of the prepared files, the write killed there,
// the files inspected (they must hold what they held before the write, or
// what a whole write leaves, or what `accepts` allows; files left beside them
// do not count), then, for a repeatable write, the write run again to its
// end (it must give what a whole write gives, files beside included: nothing
// left behind blocks it or stays) and `checkAgain` asked.
Schedule runSchedule(const WriteCase &writeCase, const QString &folder, int points);

} // namespace killharness
