/*
 * Runs one write case in a child copy of this same test executable, which counts its steps and
 * kills itself with SIGKILL at a chosen one, and lets the parent compare what each killed run left
 * with the files before and after a whole run. The parent passes the case, folder and kill point
 * through environment variables. runChildIfAsked, in the child, routes SQLite through a counting
 * VFS and the platform step hook and prints the step total. runSchedule first runs the write whole
 * to learn that total, picks points with killPoints, runs the killed children side by side through
 * runChildren, inspects each folder, then may run the write again on it.
 */
#include "tests/robustness/kill_harness.h"

#include "platform/steps/write_steps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace killharness {

namespace {

// ---- the child's step counter

int killAt = 0; // 0: count only
// Steps seen so far in this child. It is printed as steps=N when the write ends, and the parent
// reads that N to choose its kill points.
int stepCount = 0;

// Counts one step and kills the process at once when the count reaches killAt. The increment comes
// first, so the first step is 1 and killAt 0 never matches. With killAt 3, the third counted
// operation ends the process before it runs, so the files hold exactly what the first two left.
void step(const char *)
{
    ++stepCount;
    if (stepCount == killAt)
        ::kill(::getpid(), SIGKILL);
}

// A VFS that passes everything to the default one and counts its writes.
sqlite3_vfs *realVfs = nullptr;

// The file object SQLite allocates for this VFS. base must come first so a sqlite3_file pointer
// can be cast to it; the real VFS's own file object lies right behind it in the same block, and
// real points there.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *f) { return reinterpret_cast<CountingFile *>(f)->real; }

// Closes the real file, then clears this wrapper's methods so the object counts as closed.
int xClose(sqlite3_file *f)
{
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off) { return realOf(f)->pMethods->xRead(realOf(f), buf, n, off); }
// Writes, truncations and syncs count as steps before they reach the real file, so a kill at one
// of them leaves that operation undone.
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    step("sqlite: write");
    return realOf(f)->pMethods->xWrite(realOf(f), buf, n, off);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    step("sqlite: truncate");
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int xSync(sqlite3_file *f, int flags)
{
    step("sqlite: sync");
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int xLock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file *f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file *f, int pg, int sz, int extend, void volatile **p)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), pg, sz, extend, p);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags); }
void xShmBarrier(sqlite3_file *f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file *f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }
int xFetch(sqlite3_file *f, sqlite3_int64 off, int n, void **p) { return realOf(f)->pMethods->xFetch(realOf(f), off, n, p); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 off, void *p) { return realOf(f)->pMethods->xUnfetch(realOf(f), off, p); }

// Version 3 of sqlite3_io_methods, with the shared-memory and memory-map entries, so every entry
// of the real file is forwarded; only write, truncate and sync count steps.
const sqlite3_io_methods countingMethods = {
    3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};

// Places the real file object right after the wrapper and opens it through the real VFS. The real
// methods are cleared first because SQLite calls no xClose on a file whose pMethods stays null
// after xOpen. The wrapper therefore exposes countingMethods only when the real open set its own.
int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<CountingFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->real->pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    f->base.pMethods = f->real->pMethods ? &countingMethods : nullptr;
    return rc;
}

// Deleting a file, a journal for instance, is a step too, counted before the deletion happens.
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    step("sqlite: delete");
    return realVfs->xDelete(realVfs, name, syncDir);
}

// Copies the current default VFS, so every method not replaced still goes straight to it, and
// registers the copy as the new default. The copy is static because SQLite keeps the registered
// pointer. szOsFile grows by the wrapper's size, which is the room vfsOpen uses for both objects.
void installCountingVfs()
{
    static sqlite3_vfs vfs;
    realVfs = sqlite3_vfs_find(nullptr);
    vfs = *realVfs;
    vfs.zName = "killpoints";
    vfs.szOsFile = int(sizeof(CountingFile)) + realVfs->szOsFile;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    sqlite3_vfs_register(&vfs, 1);
}

// ---- the parent

QString childFolder(const QString &folder, const QString &name) { return folder + QLatin1Char('/') + name; }

// Replaces the destination with a fresh copy of the plain and hidden files of from; subfolders are
// not copied.
void copyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
}

// A hung child leaves killed and ended false and steps at -1. steps also stays -1 when the output
// holds no steps= line, as after a kill.
struct ChildRun {
    bool killed = false;
    bool ended = false; // ended by itself with exit code 0
    int steps = -1;
    QString output;
};

// Starts this same executable with the case, folder and kill point in its environment, so that
// runChildIfAsked in main acts as the child. stdout and stderr are merged, so the steps line and
// any message both land in output.
ChildRun runChild(const QString &caseName, const QString &folder, int at)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLATORIX_KILL_CASE"), caseName);
    env.insert(QStringLiteral("PLATORIX_KILL_FOLDER"), folder);
    env.insert(QStringLiteral("PLATORIX_KILL_AT"), QString::number(at));
    // Settings the write keeps on the way start alike in every run, so every
    // run takes the same steps.
    const QString settings = folder + QStringLiteral("-settings");
    QDir(settings).removeRecursively();
    QDir().mkpath(settings);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {});
    ChildRun r;
    // A child still running after 60 seconds is killed and reported as hung, neither killed at its
    // point nor ended.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("(hung) ") + QString::fromLocal8Bit(p.readAll());
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll());
    // For a crash exit the exit code is read as the signal number, so only a death by SIGKILL
    // counts as reaching the kill point. Any other crash, or an exit code other than 0, has its
    // kind and number appended to the output.
    r.killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
    r.ended = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.ended && !r.killed)
        r.output += QStringLiteral("(%1 %2)").arg(p.exitStatus() == QProcess::NormalExit ? "exit code" : "signal").arg(p.exitCode());
    // The last steps= in the output is used. From "steps=57\n", the text after the six characters
    // of steps= up to the line end gives 57.
    const qsizetype at2 = r.output.lastIndexOf(QLatin1String("steps="));
    if (at2 >= 0)
        r.steps = r.output.mid(at2 + 6).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    return r;
}

// The children for the folders, each killed at its point (0: none), a few
// at a time: each waits on its own child in a thread of its own.
std::vector<ChildRun> runChildren(const QString &caseName, const QList<QString> &folders, const QList<int> &at)
{
    std::vector<ChildRun> runs(folders.size());
    // Each worker claims the next index from the atomic counter until it runs past the end. Every
    // folder therefore runs once and each slot of runs is written by one thread only. at needs an
    // entry for every folder.
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < folders.size(); i = next++)
            runs[size_t(i)] = runChild(caseName, folders[i], at[i]);
    };
    std::vector<std::thread> workers;
    // Between one and four workers, as the machine's ideal thread count allows.
    for (int w = qBound(1, QThread::idealThreadCount(), 4); w > 0; --w)
        workers.emplace_back(work);
    for (std::thread &t : workers)
        t.join();
    return runs;
}

// What an inspection found, without the files a killed write may leave
// behind for the next one to clear.
QString contentOf(const QString &inspected) { return inspected.section(QStringLiteral("\n--files:"), 0, 0); }

// The lines one text has and the other lacks, a few of each: the contents
// are too long to be shown whole.
QString difference(const QString &found, const QString &expected)
{
    // Lines are compared by membership, not position, so a reordered or repeated line counts as
    // present. For found "a\nb" and expected "b\nc", the result is "1 lines more, 1 fewer" then "
    // + a" and "  - c".
    const QStringList f = found.split(QLatin1Char('\n'));
    const QStringList e = expected.split(QLatin1Char('\n'));
    QStringList more, less;
    for (const QString &line : f)
        if (!e.contains(line))
            more << QStringLiteral("  + ") + line;
    for (const QString &line : e)
        if (!f.contains(line))
            less << QStringLiteral("  - ") + line;
    return QStringLiteral("%1 lines more, %2 fewer\n").arg(more.size()).arg(less.size())
         + (more.mid(0, 4) + less.mid(0, 4)).join(QLatin1Char('\n'));
}

} // namespace

// Without PLATORIX_KILL_CASE it returns and the tests run normally. A missing or non-numeric
// PLATORIX_KILL_AT gives killAt 0, so the write only counts.
void runChildIfAsked(int argc, char **argv, const QList<WriteCase> &cases)
{
    const QString caseName = qEnvironmentVariable("PLATORIX_KILL_CASE");
    if (caseName.isEmpty())
        return;
    const QString folder = qEnvironmentVariable("PLATORIX_KILL_FOLDER");
    killAt = qEnvironmentVariableIntValue("PLATORIX_KILL_AT");
    // A child must not outlive a test that gave up on it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication app(argc, argv);
    for (const WriteCase &c : cases) {
        if (c.name != caseName)
            continue;
        // The VFS and the step hook go in just before the write, so counting starts with the write
        // itself.
        installCountingVfs();
        platform::steps::setHook(step);
        c.write(folder);
        platform::steps::setHook(nullptr);
        // _Exit skips destructors and exit handlers, so stdout is flushed by hand for the parent
        // to read steps=N.
        std::printf("steps=%d\n", stepCount);
        std::fflush(stdout);
        std::_Exit(0);
    }
    // An unknown case name ends with code 3, which the parent adds to the run's output as an exit
    // code.
    std::fprintf(stderr, "no write case %s\n", qPrintable(caseName));
    std::_Exit(3);
}

// With 5 steps and 24 points the result is 1 to 5. With 0 steps it is empty, and with one point or
// fewer it is {1}.
QList<int> killPoints(int steps, int points)
{
    QList<int> at;
    if (steps <= points) {
        for (int i = 1; i <= steps; ++i)
            at << i;
        return at;
    }
    if (points <= 1)
        return {1};
    for (int i = 0; i < points; ++i) {
        // With 100 steps and 24 points this gives 1 + 99·i/23, from 1 at i 0 to 100 at i 23. The
        // product is taken in 64 bits so large step counts cannot overflow, and a value equal to
        // the previous one is not added twice.
        const int s = 1 + int((qint64(steps - 1) * i) / (points - 1));
        if (at.isEmpty() || at.last() != s)
            at << s;
    }
    return at;
}

// prepare runs once and prepared is only copied from: before and whole get copies for the two
// reference inspections, and each kill point gets its own kill-N copy.
Schedule runSchedule(const WriteCase &c, const QString &folder, int points)
{
    Schedule schedule;
    const QString prepared = childFolder(folder, QStringLiteral("prepared"));
    QDir().mkpath(prepared);
    c.prepare(prepared);

    const QString beforeCopy = childFolder(folder, QStringLiteral("before"));
    copyFolder(prepared, beforeCopy);
    // Inspected on a copy, so prepared is never opened and stays as prepare left it for the later
    // copies.
    const QString before = c.inspect(beforeCopy);

    const QString whole = childFolder(folder, QStringLiteral("whole"));
    copyFolder(prepared, whole);
    // The whole run, with kill point 0, gives the step count and the reference after. Without a
    // clean end and at least one step no point can be chosen, so the schedule stops here.
    const ChildRun counted = runChild(c.name, whole, 0);
    if (!counted.ended || counted.steps <= 0) {
        schedule.failures << QStringLiteral("the whole write did not run: %1").arg(counted.output);
        return schedule;
    }
    schedule.steps = counted.steps;
    const QString after = c.inspect(whole);

    // The children run side by side, each on its own copy; the parent
    // inspects what they left one point at a time, as before.
    const QList<int> at = killPoints(counted.steps, points);
    QList<QString> runs;
    for (int point : at) {
        runs << childFolder(folder, QStringLiteral("kill-%1").arg(point));
        copyFolder(prepared, runs.last());
    }
    const std::vector<ChildRun> killed = runChildren(c.name, runs, at);
    std::vector<QStringList> failures(at.size());
    QList<QString> again;
    QList<int> againOf;
    std::vector<QString> foundAt(at.size());
    for (qsizetype i = 0; i < at.size(); ++i) {
        schedule.killedAt << at[i];
        // A child not killed at its point, for instance because it took fewer steps this time or
        // hung, gets a failure and no inspection.
        if (!killed[i].killed) {
            failures[i] << QStringLiteral("step %1: not killed there: %2").arg(at[i]).arg(killed[i].output);
            continue;
        }
        const QString found = contentOf(c.inspect(runs[i]));
        // inspect fails the current test on unusable files. The schedule then returns at once and
        // leaves its folders on disk.
        if (QTest::currentTestFailed())
            return schedule;
        // Without accepts, the content without its --files part must equal before's or after's
        // exactly.
        const bool sound = c.accepts ? c.accepts(found, contentOf(before), contentOf(after))
                                     : found == contentOf(before) || found == contentOf(after);
        if (!sound)
            failures[i] << QStringLiteral("step %1: neither before nor after the write; against before: %2\n"
                                          "against after: %3")
                               .arg(at[i])
                               .arg(difference(found, contentOf(before)), difference(found, contentOf(after)));
        // Only folders that get a second run are queued. againOf maps each queued run back to its
        // point's index i, and foundAt keeps the killed run's inspection for checkAgain.
        if (!c.repeatable && !c.checkAgain)
            continue;
        foundAt[i] = found;
        again << runs[i];
        againOf << int(i);
    }
    // The second runs use kill point 0 and also run side by side, each on the folder its killed
    // run left.
    const std::vector<ChildRun> next = runChildren(c.name, again, QList<int>(again.size(), 0));
    for (qsizetype j = 0; j < again.size(); ++j) {
        const int i = againOf[j];
        if (!next[j].ended) {
            failures[i] << QStringLiteral("step %1: the next write failed: %2").arg(at[i]).arg(next[j].output);
        } else {
            // For a case that is not repeatable, now is after itself, so only the clean end and
            // checkAgain are judged. A repeatable case is compared in full, files beside included.
            const QString now = c.repeatable ? c.inspect(runs[i]) : after;
            if (now != after)
                failures[i] << QStringLiteral("step %1: the next write did not give the whole write's result: %2")
                                   .arg(at[i])
                                   .arg(difference(now, after));
            if (c.checkAgain && !QTest::currentTestFailed()) {
                const QString wrong = c.checkAgain(runs[i], foundAt[i], after);
                if (!wrong.isEmpty())
                    failures[i] << QStringLiteral("step %1: after the next write: %2").arg(at[i]).arg(wrong);
            }
        }
        if (QTest::currentTestFailed())
            return schedule;
    }
    // Failures are gathered per point and added in point order. Only here, when no test has
    // failed, are the kill folders and their settings removed.
    for (qsizetype i = 0; i < at.size(); ++i) {
        schedule.failures << failures[i];
        QDir(runs[i]).removeRecursively();
        QDir(runs[i] + QStringLiteral("-settings")).removeRecursively();
    }
    return schedule;
}

} // namespace killharness
