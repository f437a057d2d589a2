/*
 * Builds the About dialog. aboutBody assembles HTML from deployment settings and language texts.
 * The constructor writes that page to a newly created file in the temporary folder and loads it
 * from there, or sets the markup directly when no file can be written; the destructor unlinks the
 * file. On the first show a zero-delay timer runs checkVersion, which probes the connection, reads
 * the web version into the lower browser and reports through showOutcome, which emits
 * versionCheckDone. After each step that may run other events, checkVersion stops if the dialog
 * has been destroyed.
 */
#include "shared/about_window.h"

#include "shared/data_folder.h"
#include "shared/deployment.h"
#include "shared/net_connect.h"
#include "shared/taal.h"
#include "shared/web_version.h"

#include "platform/files/locked_file.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kPageHead = QStringLiteral("<html><head><meta charset='utf-8'></head>"
                                         "<body bgcolor='#FFFF00' scroll='no' border='no' leftmargin='0' topmargin='0'>");
const QString kOutcomeHead = QStringLiteral("<html><body bgcolor='#FFFF00' text='Green' style='color:green' "
                                            "scroll='no' border='no' leftmargin='0' topmargin='0'>");

QString setting(const char *key) { return deployment::setting(QLatin1String(key)); }

// Deployment values go into single-quoted attributes and into text.
QString escaped(const QString &s) { return s.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")); }

// A link, or its caption alone when the deployment gives no address.
QString link(const QString &href, const QString &caption)
{
    if (href.isEmpty())
        return caption;
    return QStringLiteral("<a href='") + escaped(href) + QStringLiteral("' target='_blank'>") + caption
        + QStringLiteral("</a>");
}

// Creates the file only when nothing, not even a dangling link, has the name.
QString writeNewFile(const QString &folder, const QByteArray &content)
{
    // Makes sure there is exactly one slash before the name, so "/tmp" and "/tmp/" both give
    // "/tmp/Platorix.htm".
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString path = dir + QStringLiteral("Platorix.htm");
    QByteArray name = QFile::encodeName(path);
    // O_EXCL with O_NOFOLLOW makes open fail instead of reusing or following anything already at
    // the path, and 0600 limits the file to its owner.
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Another window or another user has the name.
        path = dir + QStringLiteral("Platorix-XXXXXX.htm");
        name = QFile::encodeName(path);
        // mkostemps fills the six X's in name in place and keeps the 4-character ".htm" suffix;
        // path is read back from name so the destructor unlinks the file that was really created.
        fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
        path = QFile::decodeName(name);
    }
    // Any other open error, or a failed mkostemps, gives an empty path, which the constructor
    // treats as its cue to show the page without a file.
    if (fd < 0)
        return {};
    const bool ok = platform::writeAll(fd, content);
    ::close(fd);
    // A partly written file is removed and reported as no file, so a truncated page is never
    // loaded.
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return path;
}

QString pageFolder()
{
    // TMP is used only when it is set and non-empty; otherwise Qt's temporary path.
    const QString tmp = qEnvironmentVariable("TMP");
    return tmp.isEmpty() ? QDir::tempPath() : tmp;
}

} // namespace

QString frmAbout::aboutBody()
{
    const ProgramVersion v = programVersion();
    const QString folder = escaped(QDir::toNativeSeparators(ProgramFolder()));
    const QString br2 = QStringLiteral("<br><br>");
    // The provider's page address stands in for a missing name; when both are empty the provider
    // line is left out.
    QString providerName = setting(deployment::kDiscLookupName);
    if (providerName.isEmpty())
        providerName = setting(deployment::kDiscLookupPage);

    QString body;
    // With version 2.1.5 this starts "Platorix 2.1.5 ", followed by text 224 and the escaped
    // author.
    body += QStringLiteral("Platorix %1.%2.%3 ").arg(v.major).arg(v.minor).arg(v.revision) + GetTaalTekst({224})
        + QLatin1Char(' ') + escaped(setting(deployment::kAuthor)) + br2;
    body += link(setting(deployment::kHomePage), GetTaalTekst({225})) + br2;
    if (!providerName.isEmpty())
        body += link(setting(deployment::kDiscLookupPage), escaped(providerName)) + br2;
    body += GetTaalTekst({226}) + br2;
    body += link(setting(deployment::kDownloadProgram), GetTaalTekst({227}) + QStringLiteral("<br>")
                     + GetTaalTekst({234, 228}) + QLatin1Char(' ') + folder + QStringLiteral(" (1MB)"))
        + br2;
    body += link(setting(deployment::kDownloadArchive),
                 GetTaalTekst({229}) + QLatin1Char(' ') + folder + QStringLiteral(" (250K)"))
        + br2;
    const QString mail = setting(deployment::kSupportMail);
    // Without a support address, text 230 is shown as plain text instead of a mail link.
    body += (mail.isEmpty() ? GetTaalTekst({230})
                            : QStringLiteral("<a href='mailto:") + escaped(mail)
                                  + QStringLiteral("?subject=Probleem%20Platorix'>") + GetTaalTekst({230})
                                  + QStringLiteral("</a>"))
        + br2;
    body += QStringLiteral("<br><font color='Red'>") + GetTaalTekst({232}) + QStringLiteral("</font>");
    return body;
}

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    Web = new QTextBrowser(this);
    Web->setObjectName(QStringLiteral("Web"));
    WebNewVersion = new QTextBrowser(this);
    WebNewVersion->setObjectName(QStringLiteral("WebNewVersion"));
    for (QTextBrowser *b : {Web, WebNewVersion}) {
        b->setOpenExternalLinks(true);
        b->setFrameShape(QFrame::NoFrame);
    }
    WebNewVersion->setFixedHeight(56);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Web, 1);
    layout->addWidget(WebNewVersion);
    layout->addWidget(buttons);
    resize(440, 460);

    const QString page = kPageHead + aboutBody() + QStringLiteral("</body></html>\r\n");
    pagePath_ = writeNewFile(pageFolder(), page.toUtf8());
    // An empty path means writeNewFile failed; setHtml then shows the same markup directly.
    if (pagePath_.isEmpty())
        Web->setHtml(page);
    else
        Web->setSource(QUrl::fromLocalFile(pagePath_), QTextDocument::HtmlResource);
}

frmAbout::~frmAbout()
{
    if (!pagePath_.isEmpty())
        ::unlink(QFile::encodeName(pagePath_).constData());
}

void frmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The flag limits the check to the first show, so hiding and reshowing the dialog does not
    // repeat it.
    if (!checkStarted_) {
        checkStarted_ = true;
        QTimer::singleShot(0, this, &frmAbout::checkVersion);
    }
}

void frmAbout::showOutcome(const QString &message)
{
    WebNewVersion->setHtml(kOutcomeHead + message + QStringLiteral("</body></html>"));
    emit versionCheckDone();
}

void frmAbout::checkVersion()
{
    // The waits below run other events: this window may be gone afterwards.
    QPointer<frmAbout> self(this);
    // The connection object exists only for the Connected probe and is released before the version
    // page is read.
    NetConnect = std::make_unique<CNetConnect>();
    const bool connected = NetConnect->Connected();
    NetConnect.reset();
    if (!self)
        return;
    if (!connected) {
        showOutcome(GetTaalTekst({235, 236}));
        return;
    }
    WebNewVersion->show();
    const WebVersionResult r = checkWebVersion(WebNewVersion);
    if (!self)
        return;
    if (r.failed || !r.versionRead) {
        // No version could be read: say so rather than "up to date".
        WebNewVersion->show();
        showOutcome(GetTaalTekst({235, 236}));
    } else if (r.result == -1) {
        QApplication::beep();
        showOutcome(GetTaalTekst({237}) + escaped(r.webVersion));
    } else if (r.result == 1) {
        QApplication::beep();
        showOutcome(QStringLiteral("Uw versie is nieuwer dan deze op het web"));
    } else {
        showOutcome(GetTaalTekst({233}));
    }
}
