/*
 * Locates a helper executable and runs it with stdin from the null device. The child gets a
 * kill-on-parent-death signal and, when configured, an address-space ceiling. Its stdout is
 * collected, or handed piece by piece to limits.output, which can refuse and stop the run. Every
 * stdout or stderr chunk restarts a quiet timer, and the child is killed if it stays silent for
 * quietMs. Any failure yields nothing: a missing program, a failed start, silence, a refusal, a
 * crash or a non-zero exit. reportReaderProgress is the child's side of that heartbeat, writing
 * dots to stderr at a throttled rate.
 */
#include "platform/process/reader_program.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {


QString readerProgram(const QString &name)
{
    QStringList folders;
    // The application's folder is searched only when an application object exists and comes before
    // PLATORIX_BIN_DIR, so a program found there wins.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    const QString binDir = qEnvironmentVariable("PLATORIX_BIN_DIR");
    if (!binDir.isEmpty())
        folders << binDir;
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo program(folder + QLatin1Char('/') + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return {};
}

std::optional<QByteArray> runReaderProgram(const QString &name, const QStringList &arguments, const ReaderLimits &limits)
{
    const QString program = readerProgram(name);
    if (program.isEmpty()) {
        qWarning("%s is missing", qPrintable(name));
        return std::nullopt;
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    // No ceiling unless memoryBytes is positive and kReaderCeilingApplies holds.
    const rlim_t memory = limits.memoryBytes > 0 && kReaderCeilingApplies ? rlim_t(limits.memoryBytes) : RLIM_INFINITY;
    // Between fork and exec: only calls safe there.
    child.setChildProcessModifier([parent, memory] {
        // Killed when the thread that started it ends, the program with it;
        // one already gone would leave an orphan.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (memory != RLIM_INFINITY) {
            // Soft and hard limits are equal, so the child cannot raise its own ceiling.
            const rlimit ceiling{memory, memory};
            ::setrlimit(RLIMIT_AS, &ceiling);
        }
    });

    // A zero or negative quietMs still gives a 1 ms timer.
    const int quietMs = qMax(1, limits.quietMs);
    QByteArray out;
    bool tooQuiet = false;
    bool refused = false;
    // The output is handed on as it comes, or kept.
    const auto take = [&](const QByteArray &piece) {
        // After a refusal every further piece is dropped, including the final drain below.
        if (piece.isEmpty() || refused)
            return;
        if (!limits.output)
            out += piece;
        else if (!limits.output(piece))
            refused = true;
    };
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer quiet;
        quiet.setSingleShot(true);
        quiet.setInterval(quietMs);
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
            take(child.readAllStandardOutput());
            quiet.start();
            if (refused) {
                child.kill();
                loop.quit();
            }
        });
        // Stderr is thrown away but counts as a sign of life, which is how a helper calling
        // reportReaderProgress keeps a long quiet stretch alive.
        QObject::connect(&child, &QProcess::readyReadStandardError, &loop, [&] {
            child.readAllStandardError();
            quiet.start();
            if (limits.progress)
                limits.progress();
        });
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        // Only a failed start ends the loop here; a crash arrives through finished.
        QObject::connect(&child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                loop.quit();
        });
        QObject::connect(&quiet, &QTimer::timeout, &loop, [&] {
            tooQuiet = true;
            child.kill();
        });
        child.start();
        quiet.start();
        // The user's input waits: the caller is in the middle of its work.
        if (child.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop can end with the child still running, after a refusal; it is killed and reaped
        // before its state is read.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
        take(child.readAllStandardOutput());
    } else {
        // No event loop to wait in: the quiet limit bounds the whole run.
        child.start();
        // A false return with the child not running means it failed to start, which the check
        // below catches.
        if (!child.waitForFinished(quietMs) && child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            return std::nullopt;
        }
        take(child.readAllStandardOutput());
    }
    if (refused || tooQuiet || child.error() == QProcess::FailedToStart || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return std::nullopt;
    return out;
}

void reportReaderProgress()
{
    // A few reports a second are plenty; the clock is looked at now and then.
    static unsigned calls = 0;
    static timespec last{};
    // The clock is read only every 1024th call.
    if (++calls % 1024 != 0)
        return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Elapsed milliseconds: last at 1.9 s and now at 2.05 s give 1000 + (50 - 900) = 150, under
    // 200, so no dot; the first check always passes since last starts at zero.
    if ((now.tv_sec - last.tv_sec) * 1000 + (now.tv_nsec - last.tv_nsec) / 1000000 < 200)
        return;
    last = now;
    (void)!::write(STDERR_FILENO, ".", 1);
}

} // namespace platform
