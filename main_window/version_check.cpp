/*
 * Compares this program's version with the one read from the version page and announces a newer
 * one. The version last read is stored in the registry value LastCheck under HKEY_LOCAL_MACHINE,
 * so an announcement for the same page version is not shown twice.
 */
#include "main_window/version_check.h"

#include "platform/ui/message_service.h"
#include "shared/net_connect.h"
#include "shared/regkeys.h"
#include "shared/taal.h"
#include "shared/web_version.h"

namespace {
const QString kKey = QStringLiteral("Software\\Quarn\\klanto");
const QString kLastCheck = QStringLiteral("LastCheck");
} // namespace

void StartUpVersionCheck(QWidget *browser)
{
    NetConnect = std::make_unique<CNetConnect>();
    if (!NetConnect->Connected())
        return;

    const WebVersionResult r = checkWebVersion(browser, true);
    // Without a version from the page nothing is known; remembering this
    // program's own version would pass as "up to date" and hide the next
    // announcement.
    if (r.failed || !r.versionRead)
        return;

    const QString &local = r.localVersion;
    const QString &web = r.webVersion;
    // The page version remembered from the previous check, empty when none was ever stored.
    const QString last = GetRegValue(HKEY_LOCAL_MACHINE, kKey, kLastCheck);
    if (r.result == -1) {
        // Versions are compared as text; with local "2.1", last "2.0" and web "2.2" the message
        // shows, and once "2.2" is stored a later start against the same page stays silent.
        if ((last != web || last.isEmpty()) && local > last)
            platform::MsgBox(GetTaalTekst({190}), platform::vbOKOnly, QStringLiteral("OldVersion"));
    } else if (r.result == 1) {
        const QChar cr(13);
        platform::MsgBox(QStringLiteral("Deze versie: ") + local + cr + QStringLiteral("LaasteControle: ") + last + cr
                             + QStringLiteral("Webversie: ") + web,
                         platform::vbOKOnly, QStringLiteral("*") + GetTaalTekst({190}) + QStringLiteral("*"));
    }
    // Every check that read a version stores it, whatever the result.
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, kLastCheck, web);
}
