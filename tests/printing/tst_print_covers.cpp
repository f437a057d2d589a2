// Cassette covers and CD inlays of the current carrier, on the recording
// printer: corner marks, title block, song lines, documents, font size, and
// what a failure leaves behind.

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/ui/message_service.h"
#include "printing/covers.h"
#include "printing/install_printing.h"
#include "tests/main_window/fixture.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QRegularExpression>

using namespace printfix;
using printing::Sleeve;

namespace {

QString lineText(const Rec::Event &e)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(e.at.x()).arg(e.at.y()).arg(e.to.x()).arg(e.to.y());
}

// The time as the sleeve must show it, written out here rather than through
// the routine under test (the stored day fractions are not exact in binary).
QString tijdOf(int h, int m, int s)
{
    const QChar sep = TimeSeparator();
    return QStringLiteral("%1%2%3%4%5")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestPrintCovers : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<InstalledRecorder> printer_;

    Rec &rec() { return printer_->rec; }

    QStringList messageTexts() const { return answers_.texts(); }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        printer_ = std::make_unique<InstalledRecorder>();
        w_ = std::make_unique<FRMKlanto>();
        InstallPrinting(*w_);
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Covers"));
        c_->type(0, "MC").place(0, "?");
        // Songs on sides 0, 1, 3 and 100; only 1 and 3 make a sleeve.
        c_->carrier({"TAPE-1", "Sleeve", 0, 0, {}, {}, false, false,
                     {{0, 1, "Side zero", "Nobody", mwfix::tijd(0, 1, 0)},
                      {1, 123, "Big", "Second", QVariant()},
                      {1, 7, "Seven", "First", mwfix::tijd(0, 3, 7)},
                      {3, 1, "Zero time", "Third", mwfix::tijd(0, 0, 0)},
                      {100, 1, "Hundred", "Nobody", mwfix::tijd(0, 2, 0)}}});
        c_->carrier({"MIX-1", "Mixed", 0, 0, {}, {}, false, true,
                     {{1, 1, "One", "Anna", mwfix::tijd(1, 2, 3)}, {1, 2, "Two", "Bob", mwfix::tijd(0, 0, 59)}}});
        c_->carrier({"EMPTY", "Nothing", 0, 0, {}, {}, false, false, {}});
        mwfix::show(*w_, *c_);
        CurSerieNR = QStringLiteral("TAPE-1");
        rec().clear();
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QCOMPARE(answers_.unanswered(), 0);
        CloseCatalogus();
        w_.reset();
        c_.reset();
        printer_.reset();
    }

    void cornerMarks_data()
    {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("w");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("cassette 6000 x 5800")
            << 6000.0 << 5800.0
            << QStringList{"(200,200)-(200,400)",     "(200,200)-(400,200)",     "(6000,6200)-(6000,6000)",
                           "(6000,6200)-(5800,6200)", "(200,6200)-(200,6000)",   "(200,6200)-(400,6200)",
                           "(6000,200)-(5800,200)",   "(6000,200)-(6000,400)"};
        QTest::newRow("CD 6800 x 7700")
            << 6800.0 << 7700.0
            << QStringList{"(200,200)-(200,400)",     "(200,200)-(400,200)",     "(7900,7000)-(7900,6800)",
                           "(7900,7000)-(7700,7000)", "(200,7000)-(200,6800)",   "(200,7000)-(400,7000)",
                           "(7900,200)-(7700,200)",   "(7900,200)-(7900,400)"};
    }

    void cornerMarks()
    {
        QFETCH(double, h);
        QFETCH(double, w);
        QFETCH(QStringList, lines);
        printing::TekenKader(rec(), h, w, 200, 200);
        QStringList got;
        for (const auto &e : rec().lines())
            got << lineText(e);
        QCOMPARE(got, lines);
    }

    // Sides 1 and 3 only, in that order, one document each with its own marks.
    void oneDocumentPerSideWithSongs_data()
    {
        QTest::addColumn<bool>("cassette");
        QTest::newRow("cassette") << true;
        QTest::newRow("CD") << false;
    }

    void oneDocumentPerSideWithSongs()
    {
        QFETCH(bool, cassette);
        if (cassette)
            DrukCassette_Click(*w_);
        else
            DrukCD_Click(*w_);
        QCOMPARE(countOf(rec(), Kind::BeginDocument), 2);
        QCOMPARE(rec().documentsEnded(), 2);
        for (int doc = 1; doc <= 2; ++doc) {
            QCOMPARE(linesOf(rec(), doc).size(), 8);
            QCOMPARE(linesOf(rec(), doc).first().at, QPointF(200, 200));
        }
        const QStringList first = textStrings(textsOf(rec(), 1));
        const QStringList second = textStrings(textsOf(rec(), 2));
        QVERIFY(first.contains("07  Seven"));
        QVERIFY(first.contains("123  Big"));
        QVERIFY(second.contains("01  Zero time"));
        const QStringList all = first + second;
        // A song without a time, or with the 0 an import stores for an empty
        // one, leaves the time column empty.
        QVERIFY2(!all.contains(tijdOf(0, 0, 0)), qPrintable(all.join('|')));
        QCOMPARE(all.filter(QRegularExpression("^\\d\\d.\\d\\d.\\d\\d$")), (QStringList{tijdOf(0, 3, 7)}));
        QVERIFY(!all.join('|').contains("Side zero"));
        QVERIFY(!all.join('|').contains("Hundred"));
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().text, GetTaalTekst({67}));
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbOKOnly));
        QVERIFY(answers_.messages().first().title.isEmpty());
    }

    // Every text of the first sleeve at its place, at 10 points found.
    void layout_data()
    {
        QTest::addColumn<bool>("cassette");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("sizes");
        // Cassette: 7 points, the title at 14: 168 twips a character, lines
        // of 336; the songs at 7 points, lines of 168.
        QTest::newRow("cassette")
            << true
            << QStringList{"2596,536:Sleeve", "2596,1880:Sleeve", "400,2888:07  Seven",
                           "5510,2888:" + tijdOf(0, 3, 7), "400,3056:123  Big"}
            << QList<double>{14, 14, 7, 7, 7};
        // CD: the title at 20 points, the songs at 10.
        QTest::newRow("CD") << false
                            << QStringList{"3330,680:Sleeve", "400,1640:07  Seven", "7238,1640:" + tijdOf(0, 3, 7),
                                           "400,1880:123  Big"}
                            << QList<double>{20, 10, 10, 10};
    }

    void layout()
    {
        QFETCH(bool, cassette);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, sizes);
        printing::DrukHoes(rec(), "TAPE-1", cassette ? printing::CassetteSleeve() : printing::CdSleeve());
        const QList<Rec::Event> doc = textsOf(rec(), 1);
        QCOMPARE(placed(doc), texts);
        for (int i = 0; i < doc.size(); ++i)
            QCOMPARE(doc.at(i).font.size, sizes.at(i));
    }

    // Multi: the performer at half the width; times at the time column.
    void performersOnlyWhenMulti_data()
    {
        QTest::addColumn<bool>("cassette");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("cassette") << true
                                  << QStringList{"400,2888:01  One", "2900,2888:Anna", "5510,2888:" + tijdOf(1, 2, 3),
                                                 "400,3056:02  Two", "2900,3056:Bob", "5510,3056:" + tijdOf(0, 0, 59)};
        QTest::newRow("CD") << false
                            << QStringList{"400,1640:01  One", "3850,1640:Anna", "7238,1640:" + tijdOf(1, 2, 3),
                                           "400,1880:02  Two", "3850,1880:Bob", "7238,1880:" + tijdOf(0, 0, 59)};
    }

    void performersOnlyWhenMulti()
    {
        QFETCH(bool, cassette);
        QFETCH(QStringList, texts);
        CurSerieNR = QStringLiteral("MIX-1");
        if (cassette)
            DrukCassette_Click(*w_);
        else
            DrukCD_Click(*w_);
        QCOMPARE(placed(textsOf(rec(), 1)).mid(cassette ? 2 : 1), texts);
        // The songs of a carrier without Multi name no performer.
        rec().clear();
        answers_.clear();
        CurSerieNR = QStringLiteral("TAPE-1");
        DrukCD_Click(*w_);
        const QString all = (textStrings(rec().texts())).join('|');
        QVERIFY(!all.contains("First"));
        QVERIFY(!all.contains("Second"));
        QVERIFY(!all.contains("Third"));
        // An empty flag counts as False.
        OpenCatalogusDB().execute(QStringLiteral(R"(UPDATE "CdInfo" SET "Multi" = NULL WHERE "SerieNR" = ?)"),
                                  {QStringLiteral("MIX-1")});
        rec().clear();
        CurSerieNR = QStringLiteral("MIX-1");
        DrukCD_Click(*w_);
        QCOMPARE(textStrings(rec().texts()),
                 (QStringList{"Mixed", "01  One", tijdOf(1, 2, 3), "02  Two", tijdOf(0, 0, 59)}));
    }

    void fontSizeAfterwards_data()
    {
        QTest::addColumn<bool>("cassette");
        QTest::addColumn<double>("size");
        QTest::newRow("cassette, 10") << true << 10.0;
        QTest::newRow("cassette, 9.75") << true << 9.75;
        QTest::newRow("cassette, 8.16") << true << 8.16;
        QTest::newRow("cassette, 11.3") << true << 11.3;
        QTest::newRow("CD, 8.16") << false << 8.16;
        QTest::newRow("CD, 11.3") << false << 11.3;
    }

    void fontSizeAfterwards()
    {
        QFETCH(bool, cassette);
        QFETCH(double, size);
        rec().setFontSize(size);
        if (cassette)
            DrukCassette_Click(*w_);
        else
            DrukCD_Click(*w_);
        QCOMPARE(rec().fontSize(), size);
        QVERIFY(rec().fontSize() == size); // exactly, not merely close
        // The song lines of the cassette are in 0.7 of the size found.
        if (cassette)
            QCOMPARE(textsOf(rec(), 1).at(2).font.size, size * 0.7);
    }

    void carrierWithoutSongsPrintsNothing()
    {
        CurSerieNR = QStringLiteral("EMPTY");
        DrukCassette_Click(*w_);
        QVERIFY(rec().events().isEmpty());
        QCOMPARE(messageTexts(), QStringList{GetTaalTekst({67})});
        QCOMPARE(rec().fontSize(), 10.0);
    }

    // A carrier that does not exist cannot be read: the failure question.
    void missingCarrierAsks()
    {
        CurSerieNR = QStringLiteral("GONE");
        answers_.answer(platform::vbYes);
        DrukCD_Click(*w_);
        QCOMPARE(messageTexts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({67})}));
        const auto &question = answers_.messages().first();
        QCOMPARE(question.style, unsigned(platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton2));
        QVERIFY(question.title.isEmpty());
        QVERIFY(rec().events().isEmpty());
    }

    // No: the open document is ended, the font and orientation are as found,
    // no closing message; the next command starts clean.
    void noStopsCleanly_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("documentTexts");
        QTest::newRow("a corner mark") << int(Kind::Line) << 0;
        QTest::newRow("the title") << int(Kind::Text) << 0;
    }

    void noStopsCleanly()
    {
        QFETCH(int, failing);
        QFETCH(int, documentTexts);
        rec().setFontSize(9);
        rec().setOrientation(platform::print::Landscape);
        rec().failNext(Kind(failing));
        answers_.answer(platform::vbNo);
        DrukCassette_Click(*w_);
        QCOMPARE(messageTexts(), QStringList{GetTaalTekst({155})});
        QCOMPARE(countOf(rec(), Kind::BeginDocument), 1);
        QCOMPARE(rec().documentsEnded(), 1);
        QCOMPARE(textsOf(rec(), 1).size(), documentTexts);
        QVERIFY(!rec().documentActive());
        QCOMPARE(rec().fontSize(), 9.0);
        QCOMPARE(rec().orientation(), platform::print::Landscape);

        rec().setOrientation(platform::print::Portrait);
        rec().setFontSize(10);
        rec().clear();
        answers_.clear();
        DrukCD_Click(*w_);
        QCOMPARE(placed(textsOf(rec(), 2)).first(), QStringLiteral("3330,680:Sleeve"));
        QCOMPARE(textsOf(rec(), 2).first().font.size, 20.0);
    }

    // A song line that fails half-way, answered No: the font found comes back
    // although the command had scaled it.
    void noDuringSongsRestoresFont()
    {
        // The title fails and is answered Yes, which arms the next failure:
        // the first song line, answered No.
        rec().failNext(Kind::Text);
        answers_.answer(platform::vbYes);
        answers_.answer(platform::vbNo);
        struct Rearm : platform::MessageHandler {
            testsupport::ScriptedAnswerer *inner;
            Rec *rec;
            int message(const platform::MessageRequest &r) override
            {
                const int a = inner->message(r);
                if (a == platform::vbYes)
                    rec->failNext(Kind::Text);
                return a;
            }
            std::optional<QString> input(const platform::InputRequest &r) override { return inner->input(r); }
        } rearm;
        rearm.inner = &answers_;
        rearm.rec = &rec();
        platform::setMessageHandler(&rearm);
        DrukCassette_Click(*w_);
        platform::setMessageHandler(&answers_);
        QCOMPARE(messageTexts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({155})}));
        QCOMPARE(rec().fontSize(), 10.0);
        QCOMPARE(rec().documentsEnded(), 1);
        QVERIFY(!rec().documentActive());
    }

    // Yes goes on after the failed step (the sleeve's marks and title): the
    // songs follow in their own size, the next side is whole, and the
    // closing message is shown.
    void yesGoesOn()
    {
        rec().failNext(Kind::Line);
        answers_.answer(platform::vbYes);
        DrukCassette_Click(*w_);
        QCOMPARE(messageTexts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({67})}));
        QCOMPARE(rec().documentsEnded(), 2);
        QCOMPARE(linesOf(rec(), 1).size(), 0);
        QCOMPARE(textStrings(textsOf(rec(), 1)).first(), QStringLiteral("07  Seven"));
        QCOMPARE(textsOf(rec(), 1).first().font.size, 7.0);
        QCOMPARE(linesOf(rec(), 2).size(), 8);
        QCOMPARE(textStrings(textsOf(rec(), 2)).first(), QStringLiteral("Sleeve"));
        QCOMPARE(rec().fontSize(), 10.0);
    }

    // A printer that refuses to end a document: Yes goes on with the next side.
    void refusedEndOfDocument()
    {
        rec().failNext(Kind::EndDocument);
        answers_.answer(platform::vbYes);
        DrukCD_Click(*w_);
        QCOMPARE(messageTexts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({67})}));
        QCOMPARE(countOf(rec(), Kind::BeginDocument), 2);
        QCOMPARE(rec().documentsEnded(), 1);
        QVERIFY(!rec().documentActive());
    }

    void menuEntriesAreConnected()
    {
        w_->DrukCassette->trigger();
        QCOMPARE(rec().documentsEnded(), 2);
        rec().clear();
        w_->DrukCD->trigger();
        QCOMPARE(rec().documentsEnded(), 2);
        QCOMPARE(messageTexts(), (QStringList{GetTaalTekst({67}), GetTaalTekst({67})}));
    }
};

PLATORIX_TEST_MAIN(TestPrintCovers)
#include "tst_print_covers.moc"
