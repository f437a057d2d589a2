/*
 * Decides whether the machine is online. Refresh takes flags from an injected reader or from the
 * machine and picks a description. For a LAN, a proxy or a busy modem, it replaces the flag-based
 * answer with whether any known test site responds within the deployment's probe wait. Connected,
 * ConnectMode and ConnectModeDesc each refresh before answering, so any of them may block on
 * network probes.
 */
#include "shared/net_connect.h"

#include "shared/deployment.h"
#include "shared/http_fetch.h"

std::unique_ptr<CNetConnect> NetConnect;

namespace {

constexpr int kDefaultProbeWaitMs = 10000;

// Empty by default, so Refresh reads the machine; setConnectionStateReader swaps it.
ConnectionStateReader stateReader;

std::uint32_t machineFlags()
{
    QList<QNetworkInterface::InterfaceFlags> interfaces;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        interfaces.append(i.flags());
    return connectionFlags(interfaces, QProcessEnvironment::systemEnvironment());
}

} // namespace

std::uint32_t connectionFlags(const QList<QNetworkInterface::InterfaceFlags> &interfaces,
                              const QProcessEnvironment &environment)
{
    std::uint32_t flags = 0;
    for (const auto f : interfaces) {
        // One interface that is up and not loopback is enough to set LAN; with only loopback up,
        // the flag stays clear.
        if (f.testFlag(QNetworkInterface::IsUp) && !f.testFlag(QNetworkInterface::IsLoopBack))
            flags |= INTERNET_CONNECTION_LAN;
    }
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
        // A variable holding only blanks counts as unset.
        if (!environment.value(QLatin1String(name)).trimmed().isEmpty())
            flags |= INTERNET_CONNECTION_PROXY;
    }
    return flags;
}

void setConnectionStateReader(ConnectionStateReader reader) { stateReader = std::move(reader); }

CNetConnect::CNetConnect()
{
    QStringList sites = deployment::list(QLatin1String(deployment::kTestSites));
    if (sites.isEmpty()) {
        const QString home = deployment::setting(QLatin1String(deployment::kHomePage));
        if (!home.isEmpty())
            sites.append(home);
    }
    setKnownTestSites(sites);
}

void CNetConnect::setKnownTestSites(const QStringList &sites)
{
    sites_.clear();
    // Removes duplicates while keeping order: {a, b, a} becomes {a, b}.
    for (const QString &s : sites) {
        if (!sites_.contains(s))
            sites_.append(s);
    }
}

void CNetConnect::Refresh()
{
    flags_ = stateReader ? stateReader() : machineFlags();
    // Without a dialler the platform answers yes for any kind of connection.
    connected_ = (flags_ & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY)) != 0;
    // A modem that is not busy keeps the flag-based answer without a probe; only a busy modem is
    // probed.
    if (flags_ & INTERNET_CONNECTION_MODEM) {
        desc_ = QStringLiteral("Modem");
        if (flags_ & INTERNET_CONNECTION_MODEM_BUSY) {
            desc_ = QStringLiteral("Modem (Busy)");
            connected_ = TestKnownSites();
        }
    } else if (flags_ & INTERNET_CONNECTION_LAN) {
        desc_ = QStringLiteral("LAN");
        connected_ = TestKnownSites();
    } else if (flags_ & INTERNET_CONNECTION_PROXY) {
        desc_ = QStringLiteral("Proxy Server");
        connected_ = TestKnownSites();
    }
}

bool CNetConnect::TestKnownSites()
{
    const int wait = deployment::milliseconds(QLatin1String(deployment::kProbeWait), kDefaultProbeWaitMs);
    for (const QString &site : sites_) {
        // A headers-only fetch with user input held. Any HTTP status, even an error page, counts
        // as an answer, and the first site that answers ends the search.
        if (webfetch::fetch(QUrl(site), wait, webfetch::Wait::HoldUserInput, true).answered)
            return true;
    }
    // An empty list, or no site answering in time, means not connected.
    return false;
}

bool CNetConnect::Connected()
{
    Refresh();
    return connected_;
}

std::uint32_t CNetConnect::ConnectMode()
{
    Refresh();
    return flags_;
}

QString CNetConnect::ConnectModeDesc()
{
    Refresh();
    return desc_;
}

bool CNetConnect::Dial(std::uint32_t)
{
    // Refreshes the state as a dial would, then reports failure.
    Connected();
    return false;
}

bool CNetConnect::HangUp()
{
    Connected();
    return false;
}

QString GetWinInetErrorText(std::uint32_t errorCode)
{
    return QStringLiteral("Error Code ") + QString::number(errorCode) + QStringLiteral(" not defined.");
}
