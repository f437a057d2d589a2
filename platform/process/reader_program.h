#pragma once
// Readers of outside files whose libraries misbehave on crafted input run as
// programs of their own; whatever goes wrong there only makes the file unreadable.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace platform {

// The helper program's path: beside the running program, else in
// PLATORIX_BIN_DIR (tests and tools run from other folders of the build).
inline QString readerProgram(const QString &name)
{
    QStringList folders;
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

// The program's standard output; nothing when it is missing, crashes, aborts,
// fails, or has not ended within limitMs (then it is killed).
inline std::optional<QByteArray> runReaderProgram(const QString &name, const QStringList &arguments, int limitMs)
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
    child.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(limitMs);
    child.start();
    if (!child.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime()))))
        return std::nullopt;
    // False as well when it has already ended.
    if (!child.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))) && child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    return child.readAllStandardOutput();
}

} // namespace platform
