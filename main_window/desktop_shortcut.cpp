/*
 * Finds the user's desktop folder and puts a launcher for the running program there, at most once.
 * DesktopFolder asks the xdg-user-dir tool first. When the tool is missing, fails or gives no
 * absolute path, it parses user-dirs.dirs through DesktopFolderFromUserDirs, which ends at
 * ~/Desktop when nothing usable is found. CreateShortcut builds the entry with ShortcutText, whose
 * Exec and Path values go through the desktop-entry escaping helpers of the file-association code.
 * It writes the entry only where no file or link of that name exists yet.
 */
#include "main_window/desktop_shortcut.h"

#include "main_window/file_association.h"
#include "platform/files/user_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr int kToolWaitMs = 5000;
const QString kShortcutName = QStringLiteral("Platorix.desktop");
constexpr qint64 kUserDirsMaxBytes = 64 * 1024;

// The user's folder settings; a file of that name larger than any such
// settings is not read.
QByteArray readUserDirs()
{
    // An unset or relative XDG_CONFIG_HOME counts as absent, as the XDG base-directory rules have
    // it, so ~/.config is used.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    QFile file;
    if (platform::openUserFile(file, config + QStringLiteral("/user-dirs.dirs")) != platform::UserFileState::Regular)
        return {};
    // Only the first 64 KiB are read; a longer file is parsed from that prefix alone.
    return file.read(kUserDirsMaxBytes);
}

} // namespace

QString DesktopFolder()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (!tool.isEmpty()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(tool, {QStringLiteral("DESKTOP")});
        // A tool that outlives the wait, crashes or exits non-zero is killed and reaped, and its
        // answer is dropped. An empty or relative answer also falls through to the settings file.
        if (process.waitForFinished(kToolWaitMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0) {
            const QString folder = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (QDir::isAbsolutePath(folder))
                return folder;
        } else {
            process.kill();
            process.waitForFinished(kToolWaitMs);
        }
    }
    return DesktopFolderFromUserDirs(readUserDirs(), QDir::homePath());
}

QString DesktopFolderFromUserDirs(const QByteArray &settings, const QString &home)
{
    // Lines as xdg-user-dirs-update writes them: XDG_DESKTOP_DIR="$HOME/..."
    // or an absolute path, within double quotes; the shell that reads the
    // file lets the last one count.
    static const QRegularExpression line(QStringLiteral(R"re(^\s*XDG_DESKTOP_DIR="((?:[^"\\]|\\.)*)"\s*$)re"));
    QString folder;
    for (const QByteArray &raw : settings.split('\n')) {
        // Each line is decoded as UTF-8 on its own; lines that are not a quoted XDG_DESKTOP_DIR
        // assignment are skipped.
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        QString value;
        const QString quoted = m.captured(1);
        // A backslash makes the next character literal: the quoted text a\"b gives a"b and a\\b
        // gives a\b.
        for (qsizetype i = 0; i < quoted.size(); ++i) {
            if (quoted.at(i) == QLatin1Char('\\') && i + 1 < quoted.size())
                ++i;
            value += quoted.at(i);
        }
        // value.mid(5) drops the five characters of $HOME. With home /home/u, "$HOME/Work" gives
        // /home/u/Work and a bare "$HOME" gives /home/u. A relative value is ignored, so an
        // earlier match stays in force.
        if (quoted.startsWith(QLatin1String("$HOME/")) || quoted == QLatin1String("$HOME"))
            folder = home + value.mid(5);
        else if (value.startsWith(QLatin1Char('/')))
            folder = value;
    }
    // With no usable line, home /home/u gives /home/u/Desktop.
    return folder.isEmpty() ? home + QStringLiteral("/Desktop") : folder;
}

QString ShortcutText(const QString &programFile)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Platorix\n"
                          "Comment=Platorix by Quarn.X\n"
                          "Exec=%1\n"
                          "Path=%2\n"
                          "Icon=media-optical\n"
                          "Terminal=false\n")
        .arg(DesktopExecArgument(programFile), DesktopStringValue(QFileInfo(programFile).absolutePath()));
}

void CreateShortcut(const QString &programFile, const QString &desktopFolder)
{
    if (!QFileInfo(desktopFolder).isDir())
        return;
    // A desktop set to the home folder is how the user turns it off.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    // Both paths are canonical, so a desktop that is a link to the home folder also counts. If the
    // home folder cannot be resolved, this check is skipped.
    if (!home.isEmpty() && QFileInfo(desktopFolder).canonicalFilePath() == home)
        return;
    const QString path = QDir(desktopFolder).filePath(kShortcutName);
    // A link left dangling counts as present too: it is not ours to replace.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    // NewOnly fails when a file appeared after the check above, so nothing already there is ever
    // overwritten.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return;
    file.write(ShortcutText(programFile).toUtf8());
    file.close();
    // Desktops start only launchers marked executable.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Uses the running program's absolute path and the folder DesktopFolder picks.
void CreateShortcut() { CreateShortcut(ProgramFile(), DesktopFolder()); }
