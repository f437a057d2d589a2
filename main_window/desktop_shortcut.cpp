#include "main_window/desktop_shortcut.h"

#include "main_window/file_association.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int kToolWaitMs = 5000;
const QString kShortcutName = QStringLiteral("Platorix.desktop");
} // namespace

QString DesktopFolder()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (!tool.isEmpty()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(tool, {QStringLiteral("DESKTOP")});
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
    return QDir::homePath() + QStringLiteral("/Desktop");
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
    const QString path = QDir(desktopFolder).filePath(kShortcutName);
    // A link left dangling counts as present too: it is not ours to replace.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return;
    file.write(ShortcutText(programFile).toUtf8());
    file.close();
    // Desktops start only launchers marked executable.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

void CreateShortcut() { CreateShortcut(ProgramFile(), DesktopFolder()); }
