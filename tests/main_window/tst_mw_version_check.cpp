// The version check at every start and reload, against a version page
// served on 127.0.0.1.

#include "main_window/version_check.h"
#include "shared/deployment.h"
#include "shared/web_version.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace startfix;

namespace {

// Answers "/version.html" with a page titled as asked (after a delay when
// asked) and every other path with an empty page; counts the requests.
class VersionServer : public QObject {
public:
    // Each accepted socket is deleted once it disconnects. Its data is answered as it arrives.
    VersionServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            }
        });
        // Listens on a free local port chosen by the system, which url reads back.
        server_.listen(QHostAddress::LocalHost);
    }
    QString url(const char *path) const
    {
        // Joins the chosen port and the path into a local http address.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }

    // Title written into the version page.
    QByteArray title;
    // Delay before answering, used for the version page only.
    int delayMs = 0;
    // Counts complete request headers received since the count was last reset.
    int requests = 0;

private:
    void answer(QTcpSocket *s)
    {
        // Reads can arrive in pieces, so each socket's bytes collect here until a blank line ends
        // the headers. Any request body is ignored.
        QByteArray &buffer = buffers_[s];
        buffer += s->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        ++requests;
        // The second space-separated word of the request line is the path, as in "GET
        // /version.html HTTP/1.1". A short request gives an empty path.
        const bool version = buffer.split(' ').value(1) == "/version.html";
        // Once the headers are complete the socket's buffer is dropped.
        buffers_.remove(s);
        const QByteArray body = version ? "<html><head><title>" + title + "</title></head><body></body></html>"
                                        : QByteArray("<html></html>");
        // The socket may be deleted on disconnect while the delay runs. The guard becomes null in
        // that case and the answer is skipped.
        QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(version ? delayMs : 0, this, [socket, body] {
            if (!socket)
                return;
            // Content-Length and Connection: close tell the client where the body ends. The server
            // then closes its side.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
};

// Takes a free port and closes it again, so requests to this address find nothing listening there.
QString deadAddress()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1/version.html").arg(port);
}

// Stands for "no LastCheck stored" in the data rows. The check maps an empty stored value to it.
const QString kNone = QStringLiteral("<none>");

} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    VersionServer server_;
    QString ini_;

    void deploy(const QString &versionPage)
    {
        QFile f(ini_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes the shipped settings: the version page to check, the server's root as the test
        // site, and the wait and retry timings.
        f.write(QStringLiteral("[Web]\nVersionPage=%1\nTestSites=%2\n[Timing]\nVersionPageWaitMs=3000\n"
                               "VersionRetryPauseMs=300\nProbeWaitMs=3000\n")
                    .arg(versionPage, server_.url("/"))
                    .toUtf8());
    }

private slots:
    void initTestCase()
    {
        initProcess();
        mwfix::openLanguageFile();
        ini_ = testsupport::environment().newFolder(QStringLiteral("deployment")) + QStringLiteral("/Platorix.ini");
        deployment::setShippedFile(ini_);
        // Version 1.2.34, shown in the diagnostic text as 01.02.0034.
        setProgramVersion({1, 2, 34});
    }

    void init()
    {
        freshState();
        answers_.clear();
        server_.requests = 0;
        server_.delayMs = 0;
        deploy(server_.url("/version.html"));
        // Each test starts with a LAN connection and the working version page.
        setConnectionStateReader([] { return std::uint32_t(INTERNET_CONNECTION_LAN); });
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The connection is reported as absent again after each test.
        setConnectionStateReader([] { return std::uint32_t(0); });
        freshState();
    }

    void check_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("how"); // "", "offline", "dead"
        QTest::addColumn<QString>("title"); // of the message; "" none
        QTest::addColumn<QString>("after");
        const QString old = QStringLiteral("OldVersion");
        const QString diag = QStringLiteral("*") + GetTaalTekst({190}) + QStringLiteral("*");
        // A newer web version is announced with an "OldVersion" message, and LastCheck takes the
        // web version.
        QTest::newRow("newer, nothing remembered") << "01.03.0000" << kNone << "" << old << "01.03.0000";
        QTest::newRow("newer, already announced") << "01.03.0000" << "01.03.0000" << "" << "" << "01.03.0000";
        // LastCheck 01.02.0000 lies below the program version 01.02.0034, so the newer 01.04.0000
        // is announced.
        QTest::newRow("newer again, the program updated past the last")
            << "01.04.0000" << "01.02.0000" << "" << old << "01.04.0000";
        // LastCheck 01.03.0000 is already past the program, so no message is shown even though
        // LastCheck is updated.
        QTest::newRow("newer again, the program not past the last")
            << "01.04.0000" << "01.03.0000" << "" << "" << "01.04.0000";
        QTest::newRow("the same version") << "01.02.0034" << kNone << "" << "" << "01.02.0034";
        // The program is five revisions past the web version (34 against 29), which gives the
        // diagnostic message. Four revisions past gives none.
        QTest::newRow("five revisions ahead") << "01.02.0029" << "01.02.0001" << "" << diag << "01.02.0029";
        QTest::newRow("four revisions ahead") << "01.02.0030" << kNone << "" << "" << "01.02.0030";
        // A title that is not a version leaves LastCheck as it was and shows nothing.
        QTest::newRow("title not a version") << "Platorix" << "01.00.0000" << "" << "" << "01.00.0000";
        // Without a connection, or when the page cannot be loaded, nothing is shown and LastCheck
        // keeps its old value.
        QTest::newRow("no connection") << "01.03.0000" << "01.00.0000" << "offline" << "" << "01.00.0000";
        QTest::newRow("page cannot be loaded") << "01.03.0000" << "01.00.0000" << "dead" << "" << "01.00.0000";
    }
    void check()
    {
        QFETCH(QString, web);
        QFETCH(QString, before);
        QFETCH(QString, how);
        QFETCH(QString, title);
        server_.title = web.toLatin1();
        if (before != kNone)
            setReg(QStringLiteral("LastCheck"), before);
        if (how == QLatin1String("offline"))
            setConnectionStateReader([] { return std::uint32_t(0); });
        if (how == QLatin1String("dead"))
            deploy(deadAddress());

        StartUpVersionCheck();

        if (title.isEmpty()) {
            QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        } else {
            QCOMPARE(answers_.messages().size(), 1);
            QCOMPARE(answers_.messages().first().title, title);
            if (title == QLatin1String("OldVersion"))
                QCOMPARE(answers_.texts().first(), GetTaalTekst({190}));
            else
                QCOMPARE(answers_.texts().first(), QStringLiteral("Deze versie: 01.02.0034\rLaasteControle: ") + before
                                                       + QStringLiteral("\rWebversie: ") + web);
        }
        QTEST(reg(QStringLiteral("LastCheck")).isEmpty() ? kNone : reg(QStringLiteral("LastCheck")), "after");
        // With no connection the page must not even be requested.
        if (how == QLatin1String("offline"))
            QCOMPARE(server_.requests, 0);
    }

    void announcedOnceAcrossStarts()
    {
        const QString program = fakeProgramFolder();
        const QString data = testsupport::environment().newFolder(QStringLiteral("data"));
        const QString path = QDir(data).filePath(QStringLiteral("Klanto.klt"));
        CreateCatalogus(path);
        setReg(QStringLiteral("LastFile"), path);
        server_.title = "02.00.0000";
        // answers_ is not cleared between the two starts, so a count of one means the second start
        // announced nothing, because LastCheck already held the web version.
        for (int start = 1; start <= 2; ++start) {
            CatalogusFile.clear();
            Program p(QString(), program, data);
            QCOMPARE(p.run(), std::nullopt);
            QCOMPARE(answers_.messages().size(), 1);
            QCOMPARE(reg(QStringLiteral("LastCheck")), QStringLiteral("02.00.0000"));
        }
    }

    void closeDuringTheCheckWaits()
    {
        const QString program = fakeProgramFolder();
        const QString data = testsupport::environment().newFolder(QStringLiteral("data"));
        const QString path = QDir(data).filePath(QStringLiteral("Klanto.klt"));
        CreateCatalogus(path);
        setReg(QStringLiteral("LastFile"), path);
        server_.title = "01.02.0034";
        // The page answers only after 400 ms, so the close at 100 ms falls while the check is
        // still waiting.
        server_.delayMs = 400;
        Program p(QString(), program, data);
        bool unloadedWhileLoading = false;
        QTimer::singleShot(100, &p.window(), [&] {
            p.window().close();
            unloadedWhileLoading = p.start().unloaded();
        });

        QCOMPARE(p.run(), std::nullopt);

        // The window did not unload while the check was running. The check completed first, which
        // is why LastCheck holds the web version.
        QVERIFY(!unloadedWhileLoading);
        QCOMPARE(reg(QStringLiteral("LastCheck")), QStringLiteral("01.02.0034"));
        // Unloading follows once the check is done, and the catalogue is closed with it.
        QTRY_VERIFY(p.start().unloaded());
        QVERIFY(!IsCatalogusOpen());
    }
};

PLATORIX_TEST_MAIN(TestVersionCheck)
#include "tst_mw_version_check.moc"
