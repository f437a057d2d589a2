/*
 * Tests the web version check, the connection probe, the deployment settings and the About window
 * against a loopback HTTP server that answers each path from a scripted queue. Before each test,
 * init clears the server, removes the shipped settings file, writes an override file that points
 * every web address at the server, and resets the program version and a LAN connection state. Each
 * test then routes responses, calls the code under test, and compares its results and the server's
 * per-path request counts with the expected ones. Data-driven tests pair a _data function of rows
 * with a body that fetches each column. After each test, cleanup fails if missedTextNumbers is not
 * empty.
 */
#include "shared/about_window.h"
#include "shared/deployment.h"
#include "shared/net_connect.h"
#include "shared/taal.h"
#include "shared/web_version.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTimer>

namespace {

// A small HTTP server on 127.0.0.1: each path answers from its queue of
// responses (the last one repeats) and counts its requests.
class LoopbackServer : public QObject {
public:
    // One scripted answer: the HTTP status, the body (sent with its Content-Length) and a wait in
    // milliseconds before it is written, so tests can go past the code's time limits.
    struct Response {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    LoopbackServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::accept);
        // Listening with no port lets the system pick a free one, which url reads back through
        // serverPort.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // Replaces any earlier queue for the path; the request counts are kept until reset.
    void route(const QString &path, QList<Response> responses) { routes_[path] = std::move(responses); }
    // A path never requested gives 0.
    int requests(const QString &path) const { return counts_.value(path); }
    int totalRequests() const
    {
        int n = 0;
        for (int c : counts_)
            n += c;
        return n;
    }
    // Called from init, so routes and counts from one test row never reach the next.
    void reset()
    {
        routes_.clear();
        counts_.clear();
    }

    // A 200 page whose title holds the text that the version check reads.
    static Response page(const QByteArray &title)
    {
        return {200, "<html><head><title>" + title + "</title></head><body>v</body></html>", 0};
    }

private:
    void accept()
    {
        // Loops because one newConnection signal may stand for several pending connections.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            // The socket deletes itself once the peer or the delayed answer has closed the
            // connection.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // With the socket as context object, the connection to the lambda ends when the socket
            // is destroyed.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onRead(socket); });
        }
    }

    void onRead(QTcpSocket *socket)
    {
        // A request may arrive in pieces, so it is gathered per socket until the blank line that
        // ends the headers.
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // Splitting the request line "GET /site HTTP/1.1" at spaces gives "/site" as the second
        // piece; a query string stays part of the path and must be routed as such.
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        buffers_.remove(socket);
        // Counted before the answer is chosen, so requests that get a 404, or whose delayed answer
        // is never sent, still count.
        ++counts_[path];
        QList<Response> &queue = routes_[path];
        // An unrouted path gets a 404. A queue of two or more gives up its first entry, and a
        // queue of one repeats it: with {A, B}, the requests get A, B, B, and so on.
        Response r = queue.isEmpty() ? Response{404, "<html><head><title>Not Found</title></head></html>", 0}
                                     : (queue.size() > 1 ? queue.takeFirst() : queue.first());
        // The QPointer guards the delayed write: if the socket is destroyed before the delay ends,
        // the lambda returns without writing.
        QPointer<QTcpSocket> s(socket);
        QTimer::singleShot(r.delayMs, this, [s, r] {
            if (!s)
                return;
            // Any status other than 200 gets the reason " Error". Connection: close together with
            // disconnectFromHost makes every connection carry a single request.
            s->write("HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error")
                     + "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(r.body.size())
                     + "\r\nConnection: close\r\n\r\n" + r.body);
            s->disconnectFromHost();
        });
    }

    QTcpServer server_;
    // Pending answers per path.
    QHash<QString, QList<Response>> routes_;
    // Requests per path since the last reset.
    QHash<QString, int> counts_;
    // Partial request data per socket, removed once the headers are complete.
    QHash<QTcpSocket *, QByteArray> buffers_;
};

// A text table for the code under test: the numbers listed map to English strings, every other
// number gives nullopt, and the second argument is ignored.
class MapSource : public TextSource {
public:
    std::optional<QString> text(int number, int) override
    {
        static const QHash<int, QString> texts{
            {224, "by"},
            {225, "Home page"},
            {226, "Free for private use."},
            {227, "Download the program"},
            {228, "into the folder"},
            {229, "Download the archive into"},
            {230, "Mail a problem"},
            {232, "No warranty."},
            {233, "Your version is up to date."},
            {234, "Save it"},
            {235, "The version could not"},
            {236, "be checked."},
            {237, "New version: "},
        };
        const auto it = texts.constFind(number);
        return it == texts.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

// Closed at once, so nothing listens on its port.
QString deadAddress()
{
    // Listening and then closing gives a port that was free a moment ago and now has no listener,
    // so a site at it cannot be opened.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

void writeFile(const QString &path, const QString &text)
{
    // Creates the parent folders first, so the open cannot fail for want of a folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // On failure QVERIFY returns from this helper only, but the failure is recorded for the
    // running test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

} // namespace

// Registering the types lets them serve as QTest data columns and be read with QFETCH.
Q_DECLARE_METATYPE(ProgramVersion)
Q_DECLARE_METATYPE(LoopbackServer::Response)

class TestWebCheck : public QObject {
    Q_OBJECT

    LoopbackServer server_;
    // The shipped settings file, inside a test folder. init removes it, so only the override
    // applies unless a test writes it.
    QString shipped_;

    // The user's override file, with the loopback server's addresses.
    void writeOverride(const QString &extra = {})
    {
        // The extra text is appended after the base text; tests rely on a repeated [Web] key
        // taking effect. The 400 ms timings keep the time-out tests short: an answer delayed 1500
        // ms misses VersionPageWaitMs.
        writeFile(deployment::overrideFile(),
                  QStringLiteral("[Web]\nVersionPage=%1\nHomePage=%2\nTestSites=%3\n"
                                 "DownloadProgram=http://dl.example/Platorix.exe\n"
                                 "DownloadArchive=http://dl.example/Platorix.zip\nSupportMail=help@dl.example\n"
                                 "[DiscLookup]\nProviderName=The disc service\nProviderPage=http://discs.example/\n"
                                 "[About]\nAuthor=Ann Author\n"
                                 "[Timing]\nVersionPageWaitMs=400\nVersionRetryPauseMs=400\nProbeWaitMs=400\n")
                          .arg(server_.url("/Windows/platorix/newversion.html"), server_.url("/home"),
                               server_.url("/site"))
                      + extra);
    }

private slots:
    void initTestCase()
    {
        qunsetenv("all_proxy");
        qunsetenv("ALL_PROXY");
        setTextSource(std::make_shared<MapSource>());
        shipped_ = testsupport::environment().newFolder("program") + QStringLiteral("/Platorix.ini");
        deployment::setShippedFile(shipped_);
        // Reports LAN whatever the machine has. init sets it again because probe and aboutOutcome
        // replace it.
        setConnectionStateReader([] { return INTERNET_CONNECTION_LAN; });
    }

    void init()
    {
        server_.reset();
        QFile::remove(shipped_);
        writeOverride();
        setProgramVersion({1, 3, 112});
        setConnectionStateReader([] { return INTERNET_CONNECTION_LAN; });
    }

    void cleanup() { QVERIFY(missedTextNumbers().isEmpty()); }

    // ---- deployment settings

    void settingsOverrideKeyByKey()
    {
        QFile::remove(deployment::overrideFile());
        // The shipped file mixes a ';' comment, a value with spaces around it, a non-ASCII author
        // and a non-numeric time.
        writeFile(shipped_, "; comment\n[Web]\nHomePage = https://a.example/x?y=1;z=2,3%20 \nSupportMail=a@b\n"
                            "[About]\nAuthor=Zoë\n[Timing]\nProbeWaitMs=abc\n");
        QCOMPARE(deployment::setting(deployment::kHomePage), QStringLiteral("https://a.example/x?y=1;z=2,3%20"));
        // The key is found regardless of case.
        QCOMPARE(deployment::setting("web/homepage"), QStringLiteral("https://a.example/x?y=1;z=2,3%20"));
        QCOMPARE(deployment::setting(deployment::kAuthor), QStringLiteral("Zoë"));
        // A time that is not a number falls back to the given default, 77.
        QCOMPARE(deployment::milliseconds(deployment::kProbeWait, 77), 77);
        QCOMPARE(deployment::setting(deployment::kVersionPage), QString());

        // The override names only two keys, and Author still comes from the shipped file: the two
        // files merge key by key.
        writeFile(deployment::overrideFile(), "[Web]\nHomePage=https://b.example/\nSupportMail=\n");
        QCOMPARE(deployment::setting(deployment::kHomePage), QStringLiteral("https://b.example/"));
        QCOMPARE(deployment::setting(deployment::kSupportMail), QString()); // given empty: wins
        QCOMPARE(deployment::setting(deployment::kAuthor), QStringLiteral("Zoë"));
    }

    void shippedFileNamesEveryAddress()
    {
        // Reads the real settings file from the source tree. The scope guard puts the test path
        // back even when a QVERIFY returns early.
        const QString file = qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/shared/Platorix.ini");
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QFile::remove(deployment::overrideFile());
        deployment::setShippedFile(file);
        const auto restore = qScopeGuard([this] { deployment::setShippedFile(shipped_); });
        QVERIFY(deployment::setting(deployment::kVersionPage).endsWith("/Windows/platorix/newversion.html"));
        QVERIFY(deployment::setting(deployment::kDownloadProgram).endsWith("/Windows/platorix/Platorix.exe"));
        QVERIFY(deployment::setting(deployment::kDownloadArchive).endsWith("/Windows/platorix/Platorix.zip"));
        for (const char *key : {deployment::kHomePage, deployment::kSupportMail, deployment::kDiscLookupName,
                                deployment::kDiscLookupPage, deployment::kAuthor})
            QVERIFY2(!deployment::setting(key).isEmpty(), key);
        QVERIFY(deployment::milliseconds(deployment::kVersionPageWait, -1) > 0);
        // The build copies it beside the programs.
        QVERIFY(QFile::exists(qEnvironmentVariable("PLATORIX_BIN_DIR") + QStringLiteral("/Platorix.ini")));
    }

    void noSettingsNoAddress()
    {
        // With both settings files gone (init removed the shipped one), no address is known: the
        // probe has no test sites, the check returns 0 with the web version equal to the local
        // one, and no request reaches the server.
        QFile::remove(deployment::overrideFile());
        CNetConnect probe;
        QVERIFY(probe.KnownTestSites().isEmpty());
        QVERIFY(!probe.Connected());
        QString local, web;
        QCOMPARE(CheckWebVersion(nullptr, local, web), 0);
        QCOMPARE(web, local);
        QCOMPARE(server_.totalRequests(), 0);
    }

    // ---- connection probe

    void flagsFromInterfaces_data()
    {
        using F = QNetworkInterface::InterfaceFlags;
        QTest::addColumn<QList<F>>("interfaces");
        QTest::addColumn<QString>("proxyVar");
        QTest::addColumn<uint>("flags");
        const F up = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
        const F loop = up | QNetworkInterface::IsLoopBack;
        // A loopback interface, or one that is not up and running, never counts as LAN.
        QTest::newRow("nothing") << QList<F>{} << "" << 0u;
        QTest::newRow("loopback only") << QList<F>{loop} << "" << 0u;
        QTest::newRow("interface down") << QList<F>{F(QNetworkInterface::CanBroadcast)} << "" << 0u;
        QTest::newRow("interface up") << QList<F>{loop, up} << "" << uint(INTERNET_CONNECTION_LAN);
        // A proxy variable in either case sets the proxy flag.
        QTest::newRow("proxy only") << QList<F>{loop} << "https_proxy" << uint(INTERNET_CONNECTION_PROXY);
        QTest::newRow("both") << QList<F>{up} << "HTTP_PROXY"
                              << uint(INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY);
    }
    void flagsFromInterfaces()
    {
        QFETCH(QList<QNetworkInterface::InterfaceFlags>, interfaces);
        QFETCH(QString, proxyVar);
        QFETCH(uint, flags);
        // A fresh, empty environment, so the machine's own variables cannot change the flags.
        QProcessEnvironment env;
        // no_proxy is set in every row and adds no flag, so it does not count as a proxy.
        env.insert("no_proxy", "localhost");
        if (!proxyVar.isEmpty())
            env.insert(proxyVar, "http://proxy:3128");
        QCOMPARE(uint(connectionFlags(interfaces, env)), flags);
    }

    void probe_data()
    {
        QTest::addColumn<uint>("flags");
        // "dead" becomes deadAddress(); any other name, "up2" included, becomes the live /site
        // address.
        QTest::addColumn<QStringList>("sites"); // "up", "dead"
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<int>("requests");
        const uint lan = INTERNET_CONNECTION_LAN;
        QTest::newRow("no connection") << 0u << QStringList{"up"} << false << "" << 0;
        QTest::newRow("LAN, site reachable") << lan << QStringList{"up"} << true << "LAN" << 1;
        QTest::newRow("LAN, site unreachable") << lan << QStringList{"dead"} << false << "LAN" << 0;
        QTest::newRow("LAN, second site reachable") << lan << QStringList{"dead", "up"} << true << "LAN" << 1;
        // Only one request: the first reachable site ends the probe, and the second is never
        // tried.
        QTest::newRow("LAN, first reachable ends the test") << lan << QStringList{"up", "up2"} << true << "LAN" << 1;
        QTest::newRow("LAN, no sites") << lan << QStringList{} << false << "LAN" << 0;
        QTest::newRow("proxy, reachable") << uint(INTERNET_CONNECTION_PROXY) << QStringList{"up"} << true
                                          << "Proxy Server" << 1;
        // A modem connection counts as connected without opening any site, while a busy modem does
        // not.
        QTest::newRow("modem: no site opened") << uint(INTERNET_CONNECTION_MODEM | lan) << QStringList{"dead"} << true
                                               << "Modem" << 0;
        QTest::newRow("busy modem tests") << uint(INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_MODEM_BUSY)
                                          << QStringList{"dead"} << false << "Modem (Busy)" << 0;
    }
    void probe()
    {
        QFETCH(uint, flags);
        QFETCH(QStringList, sites);
        QFETCH(bool, connected);
        QFETCH(QString, desc);
        QFETCH(int, requests);
        setConnectionStateReader([flags] { return flags; });
        // An error status still proves the connection.
        server_.route("/site", {{404, "gone", 0}});
        QStringList addresses;
        for (const QString &s : sites)
            addresses << (s == "dead" ? deadAddress() : server_.url("/site"));
        CNetConnect probe;
        probe.setKnownTestSites(addresses);
        QCOMPARE(probe.Connected(), connected);
        QCOMPARE(probe.ConnectModeDesc(), desc); // reads again
        // Both calls above probe the sites, so each row's count per run is doubled.
        QCOMPARE(server_.requests("/site"), requests * 2);
        QCOMPARE(uint(probe.ConnectMode()), flags);
        // Dial and HangUp are expected to return false in every row.
        QVERIFY(!probe.Dial());
        QVERIFY(!probe.HangUp());
    }

    void probeSitesFromSettings()
    {
        CNetConnect probe;
        // Taken from TestSites in the override that init wrote.
        QCOMPARE(probe.KnownTestSites(), QStringList{server_.url("/site")});
        writeOverride(QStringLiteral("[Web]\nTestSites=\n"));
        // An empty TestSites falls back to the home page.
        QCOMPARE(CNetConnect().KnownTestSites(), QStringList{server_.url("/home")});
        writeOverride(QStringLiteral("[Web]\nTestSites= http://a.example/  http://b.example/ http://a.example/\n"));
        // Addresses are separated by white space, and a repeat is dropped, keeping the first
        // order.
        QCOMPARE(CNetConnect().KnownTestSites(), (QStringList{"http://a.example/", "http://b.example/"}));
    }

    void probeSlowSiteTimesOut()
    {
        // The answer comes after 3000 ms, well past the 400 ms ProbeWaitMs.
        server_.route("/site", {{200, "late", 3000}});
        QElapsedTimer clock;
        clock.start();
        // The site answers after the time limit: an answer taken would connect.
        QVERIFY(!CNetConnect().Connected());
        // Bounds how long the probe may take, so a probe that waited for the late answer fails
        // here.
        QVERIFY(testsupport::notHung(clock, 20000));
    }

    // An unknown code gives the "not defined" text with the number in it.
    void errorText() { QCOMPARE(GetWinInetErrorText(12007), QStringLiteral("Error Code 12007 not defined.")); }

    // ---- version check

    void versionTexts()
    {
        // Major and minor are padded to two digits and the revision to four: {12, 0, 3} gives
        // "12.00.0003".
        QCOMPARE(versionText({1, 3, 112}), QStringLiteral("01.03.0112"));
        QCOMPARE(versionText({12, 0, 3}), QStringLiteral("12.00.0003"));
        for (const char *t : {"01.03.0112", "99.99.9999"})
            QVERIFY2(isVersionText(t), t);
        // Rejected: wrong widths, a comma, a trailing space, a five-digit revision, a letter, and
        // a full-width digit, so only ASCII digits count.
        for (const char *t : {"", "1.03.0112", "01.03.112", "01,03,0112", "01.03.0112 ", "01.03.01120", "0a.03.0112",
                              "01.03.0１12"})
            QVERIFY2(!isVersionText(QString::fromUtf8(t)), t);
    }

    void check_data()
    {
        QTest::addColumn<ProgramVersion>("program");
        QTest::addColumn<QList<LoopbackServer::Response>>("responses");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("web");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("read"); // a version text was read
        using L = QList<LoopbackServer::Response>;
        // Expected results: -1 when the web is newer, 0 for equal or four revisions behind, 1 for
        // five behind or an older minor.
        const ProgramVersion p{1, 3, 112};
        const auto page = &LoopbackServer::page;
        QTest::newRow("newer") << p << L{page("01.03.0113")} << -1 << "01.03.0113" << false << 1 << true;
        QTest::newRow("newer minor") << p << L{page("01.04.0000")} << -1 << "01.04.0000" << false << 1 << true;
        QTest::newRow("equal") << p << L{page("01.03.0112")} << 0 << "01.03.0112" << false << 1 << true;
        QTest::newRow("four behind") << p << L{page("01.03.0108")} << 0 << "01.03.0108" << false << 1 << true;
        QTest::newRow("five behind") << p << L{page("01.03.0107")} << 1 << "01.03.0107" << false << 1 << true;
        QTest::newRow("older minor") << p << L{page("01.02.0999")} << 1 << "01.02.0999" << false << 1 << true;
        QTest::newRow("revision below five")
            << ProgramVersion{1, 3, 3} << L{page("01.03.0000")} << 1 << "01.03.0000" << false << 1 << true;
        QTest::newRow("title with white space")
            << p << L{page("\n  01.03.0113\t\n")} << -1 << "01.03.0113" << false << 1 << true;
        // A title that is not exact version text counts as neither read nor failed: the web
        // version stays equal to the local one and the result is 0.
        QTest::newRow("not a version") << p << L{page("Platorix 1.3.113")} << 0 << "01.03.0112" << false << 1 << false;
        QTest::newRow("short form") << p << L{page("1.3.113")} << 0 << "01.03.0112" << false << 1 << false;
        // A page without a title is fetched a second time; an error status and a slow answer are
        // also fetched twice and mark the check failed.
        QTest::newRow("no title: tried twice")
            << p << L{{200, "<html><body>x</body></html>", 0}} << 0 << "01.03.0112" << false << 2 << false;
        QTest::newRow("second try has the title")
            << p << L{{200, "<html></html>", 0}, page("01.03.0113")} << -1 << "01.03.0113" << false << 2 << true;
        QTest::newRow("error status")
            << p << L{{500, "<title>01.03.0113</title>", 0}} << 0 << "01.03.0112" << true << 2 << false;
        QTest::newRow("slow past the limit")
            << p << L{{200, "<title>01.03.0113</title>", 1500}} << 0 << "01.03.0112" << true << 2 << false;
        // The first answer, at 1500 ms, misses the 400 ms wait; the retry answers in time and its
        // version is taken.
        QTest::newRow("first slow, second in time")
            << p << L{{200, "<title>01.03.0999</title>", 1500}, page("01.03.0113")} << -1 << "01.03.0113" << false << 2
            << true;
    }
    void check()
    {
        QFETCH(ProgramVersion, program);
        QFETCH(QList<LoopbackServer::Response>, responses);
        QFETCH(int, result);
        QFETCH(QString, web);
        QFETCH(bool, failed);
        QFETCH(int, requests);
        QFETCH(bool, read);
        setProgramVersion(program);
        server_.route("/Windows/platorix/newversion.html", responses);

        // A shown widget that the check is given; it is expected to stay visible exactly when the
        // check did not fail.
        QWidget browser;
        browser.show();
        QElapsedTimer clock;
        clock.start();
        const WebVersionResult r = checkWebVersion(&browser);
        // A late page that was waited for would show in the result.
        QVERIFY(testsupport::notHung(clock, 20000));
        QCOMPARE(r.result, result);
        QCOMPARE(r.localVersion, versionText(program));
        QCOMPARE(r.webVersion, web);
        QCOMPARE(r.failed, failed);
        QCOMPARE(r.versionRead, read);
        QCOMPARE(browser.isVisible(), !failed);
        QCOMPARE(server_.requests("/Windows/platorix/newversion.html"), requests);

        QString local, webText;
        // The queue now repeats the last answer, so the legacy call sees the same page; it returns
        // 0 on failure and otherwise the same result.
        server_.route("/Windows/platorix/newversion.html", {responses.last()});
        QCOMPARE(CheckWebVersion(nullptr, local, webText), failed ? 0 : r.result);
        QCOMPARE(local, versionText(program));
    }

    void waitKeepsTheProgramResponsive()
    {
        // The answer takes 150 ms; the key clicks scheduled at 20 ms land during that wait, so the
        // check must keep handling events while it waits.
        server_.route("/Windows/platorix/newversion.html", {{200, "<title>01.03.0113</title>", 150}});
        QLineEdit edit;
        edit.show();
        QTimer::singleShot(20, [&edit] { QTest::keyClicks(&edit, "ab"); });
        QCOMPARE(checkWebVersion().result, -1);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
    }

    void onlyWebAddressesAreFetched()
    {
        const QString file = testsupport::environment().newFolder("page") + QStringLiteral("/v.html");
        writeFile(file, "<title>01.03.0113</title>");
        // A file address holding a valid title: the check is expected to fail with result 0 rather
        // than read the file.
        writeOverride(QStringLiteral("[Web]\nVersionPage=%1\n").arg(QUrl::fromLocalFile(file).toString()));
        const WebVersionResult r = checkWebVersion();
        QVERIFY(r.failed);
        QCOMPARE(r.result, 0);
    }

    // ---- About window

    void aboutPageFileLivesWithTheWindow()
    {
        writeOverride(QStringLiteral("[About]\nAuthor=A <b>'x'</b>\n[Web]\nSupportMail=help@q.example\n"));
        // The page is expected as Platorix.htm in the folder named by TMP.
        const QString expected = QDir(qEnvironmentVariable("TMP")).filePath("Platorix.htm");
        QString path;
        {
            frmAbout about;
            path = about.pagePath();
            QCOMPARE(path, expected);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            QVERIFY(html.startsWith("<html>"));
            QVERIFY(html.endsWith("</body></html>\r\n"));
            // The page is a single line: its only newline is in the final "\r\n".
            QCOMPARE(html.count('\n'), 1);
            // The author is HTML-escaped, single quotes included.
            QVERIFY(html.contains("Platorix 1.3.112 by A &lt;b&gt;&#39;x&#39;&lt;/b&gt;<br><br>"));
            QVERIFY(html.contains("<a href='" + server_.url("/home") + "' target='_blank'>Home page</a>"));
            QVERIFY(html.contains("href='mailto:help@q.example?subject=Probleem%20Platorix'>Mail a problem</a>"));
            QVERIFY(html.contains("Save it into the folder"));
            // The page file may be read by neither group nor others.
            QVERIFY(!(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup)));
            QVERIFY(about.Web->toPlainText().contains("Home page"));
        }
        // Destroying the window removes its page file.
        QVERIFY(!QFile::exists(path));
    }

    void aboutPageFollowsNoLink()
    {
        const QString tmp = qEnvironmentVariable("TMP");
        const QString victim = testsupport::environment().newFolder("victim") + QStringLiteral("/keep.txt");
        writeFile(victim, "keep");
        const QString link = tmp + QStringLiteral("/Platorix.htm");
        // A symbolic link already sits at the usual page name.
        QVERIFY(QFile::link(victim, link));
        const auto cleanup = qScopeGuard([&] { QFile::remove(link); });
        QString path;
        {
            frmAbout about;
            path = about.pagePath();
            // The window is expected to write under another name, Platorix-...htm, rather than
            // through the link.
            QVERIFY(path.startsWith(tmp + "/Platorix-"));
            QVERIFY(path.endsWith(".htm"));
            QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
            QVERIFY(about.Web->toPlainText().contains("Home page"));
        }
        QVERIFY(!QFile::exists(path));
        // The link and its target are expected to survive unchanged.
        QVERIFY(QFileInfo(link).isSymLink());
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }

    void aboutPageWithoutTmpFolder()
    {
        const QByteArray tmp = qgetenv("TMP");
        const auto restore = qScopeGuard([&] { qputenv("TMP", tmp); });
        // TMP names a folder that does not exist: there is no page file, yet the Web view still
        // holds the page text.
        qputenv("TMP", QFile::encodeName(testsupport::environment().root() + "/no/such/folder"));
        frmAbout about;
        QVERIFY(about.pagePath().isEmpty());
        QVERIFY(about.Web->toPlainText().contains("Home page"));

        qunsetenv("TMP");
        frmAbout about2;
        // With TMP unset, the page goes into QDir::tempPath().
        QCOMPARE(QFileInfo(about2.pagePath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    }

    void aboutOutcome_data()
    {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<LoopbackServer::Response>("response");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("requests");
        const uint lan = INTERNET_CONNECTION_LAN;
        QTest::newRow("newer") << lan << LoopbackServer::page("01.03.0113") << "New version:01.03.0113" << 1; // no blank between
        QTest::newRow("equal") << lan << LoopbackServer::page("01.03.0112") << "Your version is up to date." << 1;
        // A web version behind the program shows this fixed text, which is not one of MapSource's
        // texts.
        QTest::newRow("ahead") << lan << LoopbackServer::page("01.03.0100") << "Uw versie is nieuwer dan deze op het web"
                               << 1;
        // With no connection, the version page is never requested.
        QTest::newRow("not connected") << 0u << LoopbackServer::page("01.03.0113") << "The version could not be checked."
                                       << 0;
        QTest::newRow("title not a version") << lan << LoopbackServer::page("Platorix")
                                             << "The version could not be checked." << 1;
        // A 503 is fetched twice, like any failed page.
        QTest::newRow("page failed") << lan << LoopbackServer::Response{503, "", 0}
                                     << "The version could not be checked." << 2;
    }
    void aboutOutcome()
    {
        QFETCH(uint, flags);
        QFETCH(LoopbackServer::Response, response);
        QFETCH(QString, shown);
        QFETCH(int, requests);
        setConnectionStateReader([flags] { return flags; });
        // The probe site answers, so the probe succeeds whenever the flags allow it.
        server_.route("/site", {{200, "ok", 0}});
        server_.route("/Windows/platorix/newversion.html", {response});
        frmAbout about;
        // The spy is made before show, so the signal from the check that showing starts cannot be
        // missed.
        QSignalSpy done(&about, &frmAbout::versionCheckDone);
        about.show();
        QVERIFY(done.wait(5000));
        QCOMPARE(about.WebNewVersion->toPlainText(), shown);
        QVERIFY(about.WebNewVersion->isVisible());
        QCOMPARE(server_.requests("/Windows/platorix/newversion.html"), requests);
        // NetConnect is expected to be null once the check is done.
        QVERIFY(!NetConnect);

        if (QTest::currentDataTag() == QLatin1String("newer")) {
            // For the newer row only, a picture of the window is saved in the folder above the
            // program folder.
            const QString png = qEnvironmentVariable("PLATORIX_BIN_DIR") + QStringLiteral("/../about-window.png");
            QVERIFY(about.grab().save(png));
        }
    }

    void aboutClosedDuringTheCheck()
    {
        // The answer takes 200 ms, and the window closes at 100 ms, while the check is still
        // waiting.
        server_.route("/Windows/platorix/newversion.html", {{200, "<title>01.03.0113</title>", 200}});
        QPointer<frmAbout> about = new frmAbout;
        // Closing deletes the window, which the QPointer then shows as null.
        about->setAttribute(Qt::WA_DeleteOnClose);
        const QString path = about->pagePath();
        about->show();
        QTimer::singleShot(100, about, &QWidget::close);
        // Waits until the deletion has happened.
        QTRY_VERIFY(!about);
        // The page file goes with the window, even mid-check.
        QVERIFY(!QFile::exists(path));
        QTest::qWait(300); // the check's wait unwinds without the window
    }
};

PLATORIX_TEST_MAIN(TestWebCheck)
#include "tst_web_check.moc"
