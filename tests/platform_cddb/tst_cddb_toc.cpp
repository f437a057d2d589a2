// Tables of contents from cue-sheet images, disc ids, query lines and the
// xmcd record format.

#include "platform/cddb/toc.h"
#include "platform/cddb/xmcd.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using namespace cddb;

class TstCddbToc : public QObject {
    Q_OBJECT

private slots:
    void tocFromCue()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue1"));
        // 750 frames = 10 s, 88 = 1.17 s, 37 = 0.49 s
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("disc"), {0, 750, 838}, 875);
        const Toc toc = readToc(cue);
        QCOMPARE(toc, (Toc{150, 900, 988, 1025}));
        QCOMPARE(tocText(toc), QStringLiteral("150 900 988 1025"));
        QCOMPARE(trackSeconds(toc), (QList<int>{10, 1, 0}));
        QCOMPARE(discIdText(toc), QStringLiteral("09000b03"));
        QCOMPARE(queryCommand(toc), QStringLiteral("cddb query 09000b03 3 150 900 988 13"));
    }

    void noAudioOrNoDisc()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue2"));
        const QString data = fakecddb::writeCue(dir, QStringLiteral("data"), {0}, 3000, {1});
        QVERIFY(readToc(data).isEmpty());
        QVERIFY(readToc(dir + QStringLiteral("/missing.cue")).isEmpty());
        QVERIFY(readToc(dir + QStringLiteral("/no-such-drive")).isEmpty());
    }

    void mixedDiscKeepsEveryTrack()
    {
        // An enhanced CD: the data track counts for the disc id.
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue3"));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("mixed"), {0, 1500}, 4500, {2});
        QCOMPARE(readToc(cue), (Toc{150, 1650, 4650}));
    }

    void firstOffsetFromCue_data()
    {
        QTest::addColumn<int>("start");
        QTest::newRow("at the limit") << 500000 - 150;
        QTest::newRow("above the limit") << 500001 - 150;
    }
    void firstOffsetFromCue()
    {
        // The window refuses a first offset above 500000; the image must
        // report such offsets faithfully for that rule to see them.
        QFETCH(int, start);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("far%1").arg(start));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("far"), {start}, start + 750);
        const Toc toc = readToc(cue);
        QCOMPARE(toc.value(0), start + 150);
        QCOMPARE(trackSeconds(toc), QList<int>{10});
    }

    // libcdio writes past its heap blocks reading this sheet and the process
    // aborts; the reader program takes the blow.
    void crashingCueSheet()
    {
        const QString cue =
            qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/tests/platform_cddb/fixtures/heap_overrun.cue");
        QVERIFY(QFileInfo(cue).isFile());
        QVERIFY(readToc(cue).isEmpty());
        const QString dir = testsupport::environment().newFolder(QStringLiteral("after"));
        QCOMPARE(readToc(fakecddb::writeCue(dir, QStringLiteral("disc"), {0}, 750)), (Toc{150, 900}));
    }

    void readerProgram_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<Toc>("toc");
        QTest::newRow("ends well") << QStringLiteral("printf '150 900 1025'") << Toc{150, 900, 1025};
        QTest::newRow("no table") << QStringLiteral("exit 0") << Toc{};
        QTest::newRow("crashes after writing") << QStringLiteral("printf '150 900'; kill -SEGV $$") << Toc{};
        QTest::newRow("fails after writing") << QStringLiteral("printf '150 900'; exit 1") << Toc{};
        QTest::newRow("too slow") << QStringLiteral("printf '150 900'; exec sleep 30") << Toc{};
        QTest::newRow("not only numbers") << QStringLiteral("printf '150 900 x'") << Toc{};
        QTest::newRow("a line end") << QStringLiteral("echo '150 900'") << Toc{};
        QTest::newRow("lead-out only") << QStringLiteral("printf '150'") << Toc{};
        QTest::newRow("offsets going back") << QStringLiteral("printf '900 150 1025'") << Toc{};
        QTest::newRow("lead-out not after the tracks") << QStringLiteral("printf '150 900 900'") << Toc{};
        QTest::newRow("an offset below zero") << QStringLiteral("printf -- '-150 900'") << Toc{};
        QTest::newRow("lead-out at the disc id's limit") << QStringLiteral("printf '150 4915125'") << Toc{150, 4915125};
        QTest::newRow("lead-out beyond it") << QStringLiteral("printf '150 4915126'") << Toc{};
        QTest::newRow("offsets far apart") << QStringLiteral("printf '0 2147483647'") << Toc{};
        QTest::newRow("100 tracks") << QStringLiteral("seq -s ' ' 150 250 | tr -d '\\n'") << Toc{};
        QTest::newRow("missing") << QString() << Toc{};
    }
    void readerProgram()
    {
        QFETCH(QString, script);
        QFETCH(Toc, toc);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("reader-%1").arg(QTest::currentDataTag()));
        if (!script.isEmpty()) {
            QFile f(dir + QStringLiteral("/platorix-toc-reader"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        const QString image = dir + QStringLiteral("/disc.nrg");
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const testsupport::ReaderFolder readerFolder(dir);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(readTocInChild(image, 2000), toc);
        QVERIFY(clock.elapsed() < 10000);
    }

    void leadOutOnly()
    {
        QCOMPARE(trackCount(parseTocText(QStringLiteral("150"))), 0);
        QVERIFY(trackSeconds(parseTocText(QStringLiteral("  150 "))).isEmpty());
        QCOMPARE(parseTocText(QStringLiteral("150  900 x 3")), (Toc{150, 900}));
        QCOMPARE(discId(Toc{}), 0u);
    }

    void rounding_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("seconds");
        QTest::newRow("37 frames") << 37 << 0;
        QTest::newRow("38 frames") << 38 << 1;
        QTest::newRow("112 frames") << 112 << 1;
        QTest::newRow("113 frames") << 113 << 2;
        QTest::newRow("an hour and a bit") << 270038 << 3601;
    }
    void rounding()
    {
        QFETCH(int, frames);
        QFETCH(int, seconds);
        QCOMPARE(framesToSeconds(frames), seconds);
    }

    void parseRecord()
    {
        const QByteArray text = "# xmcd\n# Revision: 4\nDISCID=09000b03\n"
                                "DTITLE=Ren\xc3\xa9 et les Amis / Un tr\xc3\xa8s long titre qui \n"
                                "DTITLE=continue ici\n"
                                "DYEAR=1999\nTTITLE0=Premier\\tpas\nTTITLE1=Back\\\\slash \\n nieuw\n"
                                "TTITLE2=\nTTITLE2=Drie\nTTITLE120=Past the end\nEXTD=\nPLAYORDER=\n";
        const DiscRecord r = parseXmcd(decodeText(text));
        QCOMPARE(r.revision, 4);
        QCOMPARE(r.discId, QStringLiteral("09000b03"));
        QCOMPARE(r.artist, QStringLiteral("René et les Amis"));
        QCOMPARE(r.title, QStringLiteral("Un très long titre qui continue ici"));
        QCOMPARE(r.year, QStringLiteral("1999"));
        QCOMPARE(r.trackTitles, (QStringList{QStringLiteral("Premier\tpas"), QStringLiteral("Back\\slash \n nieuw"),
                                             QStringLiteral("Drie")}));
    }

    void latin1Fallback()
    {
        const DiscRecord r = parseXmcd(decodeText("DTITLE=Bj\xf6rk / Debut\nTTITLE0=Caf\xe9\n"));
        QCOMPARE(r.artist, QStringLiteral("Björk"));
        QCOMPARE(r.trackTitles, QStringList{QStringLiteral("Café")});
    }

    void variousArtists()
    {
        const DiscRecord r = parseXmcd(QStringLiteral("DTITLE=Various / Hits\nTTITLE0=A / One\nTTITLE1=Two\n"));
        QCOMPARE(r.trackArtists, (QStringList{QStringLiteral("A"), QString()}));
        QCOMPARE(r.trackTitles, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        const DiscRecord single = parseXmcd(QStringLiteral("DTITLE=Solo\nTTITLE0=AC / DC\n"));
        QCOMPARE(single.artist, QStringLiteral("Solo"));
        QCOMPARE(single.title, QStringLiteral("Solo"));
        QCOMPARE(single.trackTitles, QStringList{QStringLiteral("AC / DC")});
    }

    void writeRoundTrip()
    {
        DiscRecord r;
        r.artist = QStringLiteral("Zoë");
        r.title = QStringLiteral("Tabs\tand \\ lines\nhere");
        r.trackTitles = QStringList{QString(300, QLatin1Char('x')) + QStringLiteral("é"), QStringLiteral("Twee")};
        const Toc toc{150, 900, 2000};
        const QByteArray out = writeXmcd(r, toc, QStringLiteral("Platorix 1.0"));
        QVERIFY(out.startsWith("# xmcd\n"));
        QVERIFY(out.contains("#\t150\n#\t900\n"));
        QVERIFY(out.contains("# Disc length: 26 seconds\n"));
        QVERIFY(out.contains("DISCID=" + discIdText(toc).toLatin1() + '\n'));
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(line.size() <= kMaxLineBytes, line.constData());
        const DiscRecord back = parseXmcd(decodeText(out));
        QCOMPARE(back.artist, r.artist);
        QCOMPARE(back.title, r.title);
        QCOMPARE(back.trackTitles, r.trackTitles);
    }
};

PLATORIX_TEST_MAIN(TstCddbToc)
#include "tst_cddb_toc.moc"
