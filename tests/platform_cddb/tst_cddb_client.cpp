// The lookup client against a fake CDDB server and a fake proxy on
// 127.0.0.1: query, read, submit, and every way a reply can go wrong.

#include "platform/cddb/client.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>

using namespace cddb;
using fakecddb::lines;
using fakecddb::Request;
using fakecddb::Response;

namespace {

// Three track offsets in frames, then the lead-out, all shifted by the 150-frame lead-in. Its disc
// id 09000b03 is built from three parts. The digit sums of the start seconds 2, 12 and 13 give 2 +
// 3 + 4 = 9. The length is 13 - 2 = 11 seconds (0x0b). The track count is 3.
const Toc kToc{150, 900, 988, 1025};

Settings settingsFor(const fakecddb::Server &server)
{
    Settings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.email = QStringLiteral("listener@example.org");
    s.clientVersion = QStringLiteral("1.0.0");
    s.submitMode = QStringLiteral("test");
    s.timeoutMs = 5000;
    return s;
}

// A plain 200 reply with no delay, no drop and no extra header lines.
Response ok(const QByteArray &body) { return Response{200, body, false, 0, {}}; }

// A whole read reply: the title runs over two DTITLE lines that are joined, TTITLE0 holds an
// escaped tab, TTITLE1 holds UTF-8 bytes, and the lone '.' line is the end mark. The failure row
// cuts off the last three bytes, which are that dot and its CRLF.
const QByteArray kRecord = lines({"210 rock 09000b03 CD database entry follows (until terminating `.')",
                                  "# xmcd", "DISCID=09000b03", "DTITLE=De Artiest / Een titel die lang",
                                  "DTITLE= doorloopt", "TTITLE0=Eerste\\tstuk", "TTITLE1=Caf\xc3\xa9",
                                  "TTITLE2=Derde", "EXTD=", "PLAYORDER=", "."});

} // namespace

// Each slot builds its own fake server, so the requests one test records never show up in another.
class TstCddbClient : public QObject {
    Q_OBJECT

private slots:
    // The usual path: query, then read the one match. The checks pin the request: a GET in
    // HTTP/1.1, a Host header naming address and port, the cmd words joined by '+', and hello
    // carrying the e-mail with its user and host as separate words.
    void exactMatchThenRead()
    {
        fakecddb::Server server;
        // One handler serves both steps and tells them apart by the decoded command.
        server.handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"200 rock 09000b03 De Artiest / Een titel"}));
            return ok(kRecord);
        };
        Client client(settingsFor(server));
        const QueryResult q = client.query(kToc);
        QCOMPARE(q.status, QueryStatus::Exact);
        QCOMPARE(q.matches.size(), 1);
        const Request &sent = server.requests.at(0);
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.version, QByteArray("HTTP/1.1"));
        QCOMPARE(sent.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
        QVERIFY(sent.target.startsWith("/~cddb/cddb.cgi?cmd=cddb+query+09000b03+3+150+900+988+13&"));
        QVERIFY(sent.target.contains("&hello=listener+example.org+Platorix+1.0.0&proto=6"));

        // read() takes the category and id that the query returned, as the second request's
        // command shows.
        const ReadResult r = client.read(q.matches.at(0));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(server.requests.at(1).command(), QStringLiteral("cddb read rock 09000b03"));
        QCOMPARE(r.record.category, QStringLiteral("rock"));
        QCOMPARE(r.record.artist, QStringLiteral("De Artiest"));
        // Continued DTITLE lines join as written, so the leading blank of the second line keeps
        // the words apart; the artist is the part before ' / '.
        QCOMPARE(r.record.title, QStringLiteral("Een titel die lang doorloopt"));
        QCOMPARE(r.record.trackTitles,
                 (QStringList{QStringLiteral("Eerste\tstuk"), QStringLiteral("Café"), QStringLiteral("Derde")}));
    }

    // Each row gives the raw reply, the expected QueryStatus as an int, and how many matches
    // survive. A list counts only with its '.' end mark. An entry whose id is not hex is left out,
    // and the other entries still count.
    void lists_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("matches");
        QTest::newRow("inexact, two") << lines({"211 close matches found", "rock 09000b03 A / One",
                                                "misc 09000b04 B / Two", "."})
                                      << int(QueryStatus::Inexact) << 2;
        QTest::newRow("several exact") << lines({"210 Found exact matches", "rock 09000b03 A / One",
                                                 "jazz 09000b03 A / One (jazz)", "."})
                                       << int(QueryStatus::Multiple) << 2;
        QTest::newRow("no match") << lines({"202 No match found"}) << int(QueryStatus::NoMatch) << 0;
        QTest::newRow("no handshake") << lines({"409 No handshake"}) << int(QueryStatus::Failed) << 0;
        QTest::newRow("no end mark") << lines({"211 close matches found", "rock 09000b03 A / One"})
                                     << int(QueryStatus::Failed) << 0;
        QTest::newRow("not the protocol") << QByteArray("<html>busy</html>") << int(QueryStatus::Failed) << 0;
        QTest::newRow("malformed entries left out")
            << lines({"211 close", "rock nothex A", "rock 09000b03 A / One", "."}) << int(QueryStatus::Inexact) << 1;
    }
    // Every Failed status must carry an error text.
    void lists()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(int, matches);
        fakecddb::Server server;
        server.handler = [reply](const Request &) { return ok(reply); };
        Client client(settingsFor(server));
        const QueryResult q = client.query(kToc);
        QCOMPARE(int(q.status), status);
        QCOMPARE(q.matches.size(), matches);
        if (status == int(QueryStatus::Failed))
            QVERIFY(!q.error.isEmpty());
    }

    // Reads the second of two inexact matches; the read command must name that match's category
    // and id, not the first's.
    void inexactChooseSecond()
    {
        fakecddb::Server server;
        server.handler = [](const Request &r) {
            if (r.command().startsWith(QLatin1String("cddb query")))
                return ok(lines({"211 close", "rock 09000b03 A / One", "misc 0a000b03 B / Two", "."}));
            return ok(lines({"210 misc 0a000b03", "DTITLE=B / Two", "TTITLE0=x", "."}));
        };
        Client client(settingsFor(server));
        const QueryResult q = client.query(kToc);
        const ReadResult r = client.read(q.matches.at(1));
        QVERIFY(r.ok);
        QCOMPARE(server.requests.last().command(), QStringLiteral("cddb read misc 0a000b03"));
        QCOMPARE(r.record.title, QStringLiteral("Two"));
    }

    // Each row makes read() fail a different way: an HTTP error, a connection closed with no
    // reply, a reply later than the 400 ms limit set below, a protocol refusal, a missing end
    // mark, and a body past kMaxReplyBytes.
    void failures_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTTP 500") << 500 << false << 0 << QByteArray("oops");
        QTest::newRow("dropped connection") << 200 << true << 0 << QByteArray();
        QTest::newRow("slower than the time limit") << 200 << false << 1500 << kRecord;
        QTest::newRow("read refused") << 200 << false << 0 << lines({"401 rock 09000b03 No such CD entry"});
        QTest::newRow("read without end mark") << 200 << false << 0 << kRecord.left(kRecord.size() - 3);
        QTest::newRow("reply too large")
            << 200 << false << 0 << QByteArray("210 rock 09000b03\r\n") + QByteArray(kMaxReplyBytes + 10, 'x');
    }
    void failures()
    {
        QFETCH(int, httpStatus);
        QFETCH(bool, drop);
        QFETCH(int, delayMs);
        QFETCH(QByteArray, body);
        fakecddb::Server server;
        server.handler = [=](const Request &) { return Response{httpStatus, body, drop, delayMs, {}}; };
        Settings s = settingsFor(server);
        s.timeoutMs = 400;
        Client client(s);
        QElapsedTimer clock;
        clock.start();
        // A Match built by hand: read() does not need a query first.
        const ReadResult r = client.read(Match{QStringLiteral("rock"), QStringLiteral("09000b03"), {}});
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        // A reply slower than the limit would have been read whole: the failure
        // shows the limit held.
        QVERIFY(testsupport::notHung(clock, 20000));
        // After a failure the client must be idle again, ready for the next call.
        QVERIFY(!client.busy());
    }

    // The port is read while the server listens and then it stops, so the client meets a refused
    // connection.
    void serverDown()
    {
        fakecddb::Server server;
        const Settings s = settingsFor(server);
        server.stop();
        Client client(s);
        const QueryResult q = client.query(kToc);
        QCOMPARE(q.status, QueryStatus::Failed);
        QVERIFY(!q.error.isEmpty());
    }

    // TTITLE120 lies past the last track and TTITLE-1 before the first, and both are ignored.
    // TTITLE98 becomes the final entry, so the list holds exactly kMaxTracks titles.
    void boundedRecord()
    {
        QList<QByteArray> l{"210 rock 09000b03", "DTITLE=A / B", "TTITLE0=one", "TTITLE120=far", "TTITLE98=last"};
        l << "TTITLE-1=neg" << ".";
        fakecddb::Server server;
        server.handler = [&](const Request &) { return ok(lines(l)); };
        Client client(settingsFor(server));
        const ReadResult r = client.read(Match{QStringLiteral("rock"), QStringLiteral("09000b03"), {}});
        QVERIFY(r.ok);
        QCOMPARE(r.record.trackTitles.size(), kMaxTracks);
        QCOMPARE(r.record.trackTitles.last(), QStringLiteral("last"));
        QVERIFY(!r.record.trackTitles.contains(QStringLiteral("far")));
    }

    // A category holding '&cmd=' would add a second parameter to the query string; the client
    // turns it down before connecting, so the server records nothing.
    void injectedReferenceRefused()
    {
        fakecddb::Server server;
        Client client(settingsFor(server));
        const ReadResult r = client.read(Match{QStringLiteral("rock&cmd=x"), QStringLiteral("09000b03"), {}});
        QVERIFY(!r.ok);
        QVERIFY(server.requests.isEmpty());
    }

    // A disc the server does not know is sent in. submit() posts the xmcd record to submit.cgi
    // with category, disc id, e-mail, submit mode and charset as headers.
    void noMatchThenSubmit()
    {
        fakecddb::Server server;
        server.handler = [](const Request &r) {
            if (r.method == "POST")
                return ok("200 OK, submission has been sent.\r\n");
            return ok(lines({"202 No match found"}));
        };
        Client client(settingsFor(server));
        QCOMPARE(client.query(kToc).status, QueryStatus::NoMatch);

        DiscRecord rec;
        rec.artist = QStringLiteral("Nieuwe Band");
        rec.title = QStringLiteral("Eerste plaat");
        rec.trackTitles = QStringList{QStringLiteral("Één"), QStringLiteral("Twee"), QStringLiteral("Drie")};
        const SubmitResult s = client.submit(rec, kToc, QStringLiteral("rock"));
        QVERIFY2(s.ok, qPrintable(s.error));
        const Request &post = server.requests.last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.target, QByteArray("/~cddb/submit.cgi"));
        QCOMPARE(post.header("Category"), QByteArray("rock"));
        QCOMPARE(post.header("Discid"), QByteArray("09000b03"));
        QCOMPARE(post.header("User-Email"), QByteArray("listener@example.org"));
        QCOMPARE(post.header("Submit-Mode"), QByteArray("test"));
        QCOMPARE(post.header("Charset"), QByteArray("UTF-8"));
        // Content-Length must count bytes, not characters: the UTF-8 É and é take two bytes each.
        QCOMPARE(post.header("Content-Length").toInt(), post.body.size());
        // The submitted body uses bare LF line ends, unlike the CRLF of the lookup replies.
        QVERIFY(post.body.startsWith("# xmcd\n"));
        QVERIFY(post.body.contains("\nDISCID=09000b03\n"));
        QVERIFY(post.body.contains("\nDTITLE=Nieuwe Band / Eerste plaat\n"));
        QVERIFY(post.body.contains("\nTTITLE0=\xc3\x89\xc3\xa9n\n"));
        QVERIFY(post.body.contains("\nTTITLE2=Drie\n"));
        QVERIFY(post.body.contains("# Submitted via: Platorix 1.0.0\n"));
    }

    // Three refusals: a 501 reply from the server, a category outside the protocol's list, and an
    // empty e-mail address. The last one is turned down before any request goes out.
    void submitRefusals()
    {
        fakecddb::Server server;
        server.handler = [](const Request &) { return ok("501 Invalid header.\r\n"); };
        Settings s = settingsFor(server);
        Client client(s);
        DiscRecord rec;
        rec.title = QStringLiteral("T");
        QVERIFY(!client.submit(rec, kToc, QStringLiteral("rock")).ok);
        QVERIFY(!client.submit(rec, kToc, QStringLiteral("pop")).ok); // not a category
        s.email.clear();
        client.setSettings(s);
        const int before = int(server.requests.size());
        QVERIFY(!client.submit(rec, kToc, QStringLiteral("rock")).ok);
        QCOMPARE(int(server.requests.size()), before);
    }

    // The request goes to the proxy with the lookup server's full http address as its target. The
    // password holds a ':' that must stay whole inside the Basic credentials.
    void throughProxy()
    {
        fakecddb::Server proxy;
        proxy.proxy = true;
        proxy.handler = [](const Request &) { return ok(lines({"200 rock 09000b03 A / B"})); };
        Settings s;
        s.server = QStringLiteral("lookup.invalid");
        s.port = 8880;
        s.proxyHost = QStringLiteral("127.0.0.1");
        s.proxyPort = proxy.port();
        s.proxyUser = QStringLiteral("gebruiker");
        s.proxyPassword = QStringLiteral("geheim:wachtwoord");
        s.timeoutMs = 5000;
        Client client(s);
        const QueryResult q = client.query(kToc);
        QCOMPARE(q.status, QueryStatus::Exact);
        const Request &last = proxy.requests.last();
        QVERIFY(last.target.startsWith("http://lookup.invalid:8880/~cddb/cddb.cgi?cmd=cddb+query+"));
        QCOMPARE(last.header("Proxy-Authorization"),
                 "Basic " + QByteArray("gebruiker:geheim:wachtwoord").toBase64());
    }

    // This proxy answers 407 even when credentials come, so the query must end as Failed with an
    // error text.
    void proxyRefusesWrongCredentials()
    {
        fakecddb::Server proxy;
        proxy.proxy = true;
        proxy.handler = [](const Request &) {
            return Response{407, "", false, 0, "Proxy-Authenticate: Basic realm=\"lookup\"\r\n"};
        };
        Settings s;
        s.server = QStringLiteral("lookup.invalid");
        s.proxyHost = QStringLiteral("127.0.0.1");
        s.proxyPort = proxy.port();
        s.proxyUser = QStringLiteral("a");
        s.proxyPassword = QStringLiteral("b");
        s.timeoutMs = 3000;
        Client client(s);
        const QueryResult q = client.query(kToc);
        QCOMPARE(q.status, QueryStatus::Failed);
        QVERIFY(!q.error.isEmpty());
    }
};

PLATORIX_TEST_MAIN(TstCddbClient)
#include "tst_cddb_client.moc"
