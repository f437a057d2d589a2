/*
 * Gives this build's version, or one set by tests, as fixed-width text and compares it with the
 * title of the deployment's version page. checkWebVersion fetches the page, fetches once more when
 * no title came, and fills a WebVersionResult; CheckWebVersion passes on its number and texts.
 * Versions are compared as texts, which the zero-padded form puts in numeric order.
 */
#include "shared/web_version.h"

#include "shared/deployment.h"
#include "shared/http_fetch.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>
#include <optional>

namespace {

constexpr int kDefaultPageWaitMs = 15000;
constexpr int kDefaultRetryPauseMs = 10000;

std::optional<ProgramVersion> versionOverride;

} // namespace

ProgramVersion programVersion()
{
    if (versionOverride)
        return *versionOverride;
    return {PLATORIX_VERSION_MAJOR, PLATORIX_VERSION_MINOR, PLATORIX_VERSION_PATCH};
}

void setProgramVersion(const ProgramVersion &version) { versionOverride = version; }

QString versionText(const ProgramVersion &v)
{
    // Widths 2, 2 and 4 with leading zeros make text order match numeric order while each part
    // fits: 1.3.112 gives "01.03.0112".
    return QStringLiteral("%1.%2.%3")
        .arg(v.major, 2, 10, QLatin1Char('0'))
        .arg(v.minor, 2, 10, QLatin1Char('0'))
        .arg(v.revision, 4, 10, QLatin1Char('0'));
}

bool isVersionText(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$"));
    return form.match(text).hasMatch();
}

WebVersionResult checkWebVersion(QWidget *browser, bool holdUserInput)
{
    const webfetch::Wait how = holdUserInput ? webfetch::Wait::HoldUserInput : webfetch::Wait::Responsive;
    // The waits run other events, which may delete the browser.
    const QPointer<QWidget> shown(browser);
    const QUrl address(deployment::setting(QLatin1String(deployment::kVersionPage)));
    const int wait = deployment::milliseconds(QLatin1String(deployment::kVersionPageWait), kDefaultPageWaitMs);

    webfetch::Page page = webfetch::fetch(address, wait, how);
    // A title is taken only from a page that loaded in full.
    QString title = page.complete ? webfetch::titleOf(page.body) : QString();
    if (title.isEmpty()) {
        // A page that came without a title gets one more try.
        const int pause = deployment::milliseconds(QLatin1String(deployment::kVersionRetryPause), kDefaultRetryPauseMs);
        page = webfetch::fetch(address, pause, how);
        title = page.complete ? webfetch::titleOf(page.body) : QString();
    }

    WebVersionResult r;
    // failed reflects the second fetch when there was one.
    r.failed = !page.complete;
    r.localVersion = versionText(programVersion());
    r.versionRead = isVersionText(title);
    // A title that is no version text makes web equal local, so neither branch below fires and
    // result stays 0.
    r.webVersion = r.versionRead ? title : r.localVersion;

    if (r.failed) {
        if (shown)
            shown->hide();
        return r;
    }
    const QString &local = r.localVersion;
    const QString &web = r.webVersion;
    if (local < web) {
        r.result = -1;
    } else if (local > web) {
        ProgramVersion v5 = programVersion();
        // Local 1.3.112 gives "01.03.0107": web "01.03.0108" is greater, so 0; web "01.03.0107" is
        // not, so 1. A revision below 5 stops at 0.
        v5.revision = v5.revision < 5 ? 0 : v5.revision - 5;
        r.result = versionText(v5) < web ? 0 : 1;
    }
    return r;
}

int CheckWebVersion(QWidget *browser, QString &localVersion, QString &webVersion)
{
    const WebVersionResult r = checkWebVersion(browser);
    localVersion = r.localVersion;
    webVersion = r.webVersion;
    return r.result;
}
