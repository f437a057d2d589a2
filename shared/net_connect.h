#pragma once
// Whether the computer has an internet connection. The platform's answer
// comes from the network interfaces (a non-loopback interface that is up
// counts as a local network) and the proxy environment variables; for a
// local network or a proxy the answer is confirmed by opening one of the
// known test sites.

#include <QNetworkInterface>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

inline constexpr std::uint32_t INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr std::uint32_t INTERNET_CONNECTION_LAN = 0x02;
inline constexpr std::uint32_t INTERNET_CONNECTION_PROXY = 0x04;
inline constexpr std::uint32_t INTERNET_CONNECTION_MODEM_BUSY = 0x08;

class CNetConnect {
public:
    // The known test sites start as the deployment's test sites, or its
    // home page when it names none.
    CNetConnect();

    QStringList KnownTestSites() const { return sites_; }
    // Replaces the collection; an address is kept once, at its first place.
    void setKnownTestSites(const QStringList &sites);

    // Each of these refreshes first, so a reading may open test sites.
    bool Connected();
    std::uint32_t ConnectMode();
    QString ConnectModeDesc();

    // There is no dial-up connection on this platform: both answer False
    // (after reading the state, as a dial or hang-up would).
    bool Dial(std::uint32_t flags = 0);
    bool HangUp();

    void Refresh();

private:
    bool TestKnownSites();

    bool connected_ = false;
    std::uint32_t flags_ = 0;
    QString desc_;
    QStringList sites_;
};

// The program-wide probe of the start-up check; the About window replaces
// it and releases it.
extern std::unique_ptr<CNetConnect> NetConnect;

// The connection flags of a set of interfaces and an environment: LAN for
// an interface that is up and not loopback, PROXY for a proxy variable.
std::uint32_t connectionFlags(const QList<QNetworkInterface::InterfaceFlags> &interfaces,
                              const QProcessEnvironment &environment);

// Reads the platform's flags; the default reads this machine's interfaces
// and environment. A replacement (tests) answers instead; nullptr restores.
using ConnectionStateReader = std::function<std::uint32_t()>;
void setConnectionStateReader(ConnectionStateReader reader);

// "Error Code <code> not defined.": the HTTP library keeps no last server
// response text that could stand in its place.
QString GetWinInetErrorText(std::uint32_t errorCode);
