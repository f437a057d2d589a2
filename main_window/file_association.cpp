#include "main_window/file_association.h"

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

bool writeFile(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

bool holds(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == text.toUtf8();
}

// A refresh tool that is missing, or fails, leaves the files in place: the
// desktop reads them at its next scan.
void runTool(const char *tool, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {folder});
    if (process.waitForStarted(kToolWaitMs) && !process.waitForFinished(kToolWaitMs))
        process.kill();
}

} // namespace

QString ProgramFile() { return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath(); }

FileTypeTarget FileTypeTarget::current()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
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
    bool all = true;
    all &= writeFile(target.mimePackageFile(), MimePackageText());
    all &= writeFile(target.desktopEntryFile(), DesktopEntryText(target.programFile));
    for (const AssociationValue &v : FileTypeValues(target.programFile))
        all &= SetRegValue(HKEY_CLASSES_ROOT, v.key, QString(), v.value);
    runTool("update-mime-database", target.dataHome + QStringLiteral("/mime"));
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
