#include "main_window/menu_commands.h"

#include "platform/ui/message_service.h"
#include "shared/data_folder.h"
#include "shared/deployment.h"
#include "shared/taal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWhatsThis>
#include <QWidget>

QString CreditsText()
{
    const auto name = [](const char *key) {
        const QString n = deployment::setting(QString::fromLatin1(key)).trimmed();
        return n.isEmpty() ? QStringLiteral("N.N.") : n;
    };
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Thanks to:") + crlf + name("Credits/Translator") + QStringLiteral(", Vertaler") + crlf
           + name("Credits/Tester1") + QStringLiteral(", Tester") + crlf + name("Credits/Tester2")
           + QStringLiteral(", Tester");
}

QString HelpPageFor(const QString &folder, int taal)
{
    const QDir dir(folder);
    const QString own = QStringLiteral("Klanto_%1.html").arg(taal);
    // The file system minds case; the page is looked for without.
    const QStringList pages =
        dir.entryList({QStringLiteral("Klanto_?.html")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString &page : pages)
        if (page.compare(own, Qt::CaseInsensitive) == 0)
            return dir.filePath(page);
    return pages.isEmpty() ? QString() : dir.filePath(pages.first());
}

void Credits_Click() { platform::MsgBox(CreditsText(), platform::vbOKOnly); }

void OpenHelpPage(const QString &page)
{
    if (page.isEmpty())
        return;
    const auto tell = [page] {
        platform::MsgBox(GetTaalTekst({2172}) + QLatin1Char('\n') + QDir::toNativeSeparators(page), platform::vbOKOnly);
    };
    const QUrl url = QUrl::fromLocalFile(page);
    // The desktop's opener is run here rather than through the desktop services, which
    // start it and forget it: it ends with a failure when it finds no browser.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            tell();
        return;
    }
    // Without a parent: an opener that runs the browser to its end outlives the window, and the
    // program's end must not take the browser with it.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            tell();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // the end is reported by finished
        process->deleteLater();
        tell();
    });
    process->start();
}

void Help_Click() { OpenHelpPage(HelpPageFor(ProgramFolder(), TaalNr)); }

void ShowHelp_Click()
{
    QWidget *control = QApplication::focusWidget();
    if (!control)
        return;
    QString text = control->whatsThis();
    if (text.isEmpty())
        text = control->toolTip();
    if (!text.isEmpty())
        QWhatsThis::showText(control->mapToGlobal(control->rect().center()), text, control);
}
