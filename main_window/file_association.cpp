/*
 * Ties the .klt catalogue type to the running program. It writes a shared-MIME-info package and a
 * desktop entry under the user's data folder, plus five default values under HKEY_CLASSES_ROOT
 * through SetRegValue. RegisterFileType writes each part, then runs the desktop's refresh tool on
 * each folder whose file was written. IsFileTypeRegistered reads everything back and compares it
 * with the same text builders, so writing and checking agree as long as both use MimePackageText,
 * DesktopEntryText and FileTypeValues.
 */
#include "main_window/file_association.h"

#include "platform/files/user_file.h"
#include "shared/regkeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr int kToolWaitMs = 15000;

// What lies in the file's place is replaced only when it is a regular file
// (or a link to one) or nothing: a FIFO, a device or a link to one is no file
// of ours to put a file in the place of.
bool writeFile(const QString &path, const QString &text)
{
    // Missing parent folders are created; if that fails, nothing is written.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QFileInfo existing(path);
    // exists() follows links, so a dangling link gives exists false but isSymLink true. It is
    // refused along with FIFOs, devices and links to them.
    if ((existing.exists() || existing.isSymLink()) && !existing.isFile())
        return false;
    QSaveFile file(path);
    // Never written in place (which would wait on a FIFO put there since the look above).
    file.setDirectWriteFallback(false);
    // QSaveFile writes to a temporary file and renames it over the target only on commit.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // commit() returns false on any write or rename failure and leaves the old file as it was.
    return file.commit();
}

bool holds(const QString &path, const QString &text)
{
    QFile file;
    // The file must be a regular file whose bytes equal the UTF-8 text exactly; a missing file
    // gives false.
    return platform::openUserFile(file, path) == platform::UserFileState::Regular && file.readAll() == text.toUtf8();
}

// A refresh tool that is missing, or fails, leaves the files in place: the
// desktop reads them at its next scan.
void runTool(const char *tool, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty())
        return;
    QProcess process;
    // The tool's errors go to this program's stderr and its output is discarded.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {folder});
    // A tool that never starts needs no kill; one still running after 15 s is killed.
    if (process.waitForStarted(kToolWaitMs) && !process.waitForFinished(kToolWaitMs))
        process.kill();
}

} // namespace

QString ProgramFile() { return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(); }

FileTypeTarget FileTypeTarget::current()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME is ignored, as the XDG rules say, giving ~/.local/share.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return {ProgramFile(), data};
}

QString FileTypeTarget::mimePackageFile() const { return dataHome + QStringLiteral("/mime/packages/platorix.xml"); }

QString FileTypeTarget::desktopEntryFile() const
{
    return dataHome + QStringLiteral("/applications/platorix.desktop");
}

QList<AssociationValue> FileTypeValues(const QString &programFile)
{
    // The path in double quotes, e.g. "/opt/x y/prog", so the blank does not split it.
    const QString p = QLatin1Char('"') + programFile + QLatin1Char('"');
    return {
        {QStringLiteral(".klt"), QStringLiteral("Platorix")},
        {QStringLiteral("Platorix"), QStringLiteral("Platorix bestand")},
        {QStringLiteral("Platorix\\DefaultIcon"), p + QStringLiteral(", 0")},
        {QStringLiteral("Platorix\\shell\\open\\command"), p + QStringLiteral("  %1")},
        {QStringLiteral("Platorix\\shell\\Repareren\\command"), p + QStringLiteral(" repair: %1")},
    };
}

QString DesktopExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar ch : argument) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += ch;
    }
    // "%" would start a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return DesktopStringValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

QString DesktopStringValue(const QString &text)
{
    QString out;
    for (const QChar ch : text) {
        // Only these four characters are escaped; everything else is copied unchanged.
        switch (ch.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += ch;
        }
    }
    return out;
}

QString MimePackageText()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Platorix bestand</comment>\n"
                          "    <glob pattern=\"*.klt\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(kCatalogueMimeType));
}

QString DesktopEntryText(const QString &programFile)
{
    const QString exec = DesktopExecArgument(programFile);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Platorix\n"
                          "Comment=Platorix bestand\n"
                          "Exec=%1 %f\n"
                          "Icon=media-optical\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n"
                          "Actions=Repareren;\n"
                          "\n"
                          "[Desktop Action Repareren]\n"
                          "Name=Repareren\n"
                          "Exec=%1 repair: %f\n")
        .arg(exec, QLatin1String(kCatalogueMimeType));
}

bool RegisterFileType(const FileTypeTarget &target)
{
    const bool package = writeFile(target.mimePackageFile(), MimePackageText());
    const bool entry = writeFile(target.desktopEntryFile(), DesktopEntryText(target.programFile));
    // &= on a bool does not short-circuit, so every value is written even after a failure.
    bool all = package && entry;
    for (const AssociationValue &v : FileTypeValues(target.programFile))
        all &= SetRegValue(HKEY_CLASSES_ROOT, v.key, QString(), v.value);
    // A tool reads every file of its folder: one that is no regular file
    // (kept where the file was not written) would hold it until its wait ends.
    if (package)
        runTool("update-mime-database", target.dataHome + QStringLiteral("/mime"));
    if (entry)
        runTool("update-desktop-database", target.dataHome + QStringLiteral("/applications"));
    return all;
}

bool IsFileTypeRegistered(const FileTypeTarget &target)
{
    bool registered = true;
    for (const AssociationValue &v : FileTypeValues(target.programFile))
        registered &= GetRegValue(HKEY_CLASSES_ROOT, v.key, QString()).toUpper() == v.value.toUpper();
    registered &= holds(target.mimePackageFile(), MimePackageText());
    registered &= holds(target.desktopEntryFile(), DesktopEntryText(target.programFile));
    return registered;
}
