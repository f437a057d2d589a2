// The other carriers of the selected songs.

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "printing/install_printing.h"
#include "tests/main_window/fixture.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>

using namespace printfix;

// Each test builds a new window, catalogue and recording printer in init and drops them in
// cleanup, so no test sees another's selection, printer state or database changes; answers_ holds
// the scripted replies to message boxes, and cleanup fails if any reply is left unused.
class TestPrintOtherCarriers : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<InstalledRecorder> printer_;

    Rec &rec() { return printer_->rec; }
    FRMKlanto &w() { return *w_; }

    // Sets the selection of every row of Plaat, not only the ones named, so rows selected earlier
    // are cleared; numbers outside 0..rowCount-1 have no effect.
    void selectRows(const QList<int> &rows)
    {
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, rows.contains(r));
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        printer_ = std::make_unique<InstalledRecorder>();
        w_ = std::make_unique<FRMKlanto>();
        InstallPrinting(*w_);
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Other"));
        c_->type(0, "CD").place(0, "?");
        // The current carrier stores this title with both kinds of quote, while OTH-1 stores it in
        // capitals, so the match must work with quotes in the text and must ignore case.
        const QString quoted = QStringLiteral("Rock 'n' \"Roll\"");
        c_->carrier({"OTH-1", "Other One", 0, 0, {}, {}, false, false,
                     {{1, 1, QStringLiteral("ROCK 'N' \"ROLL\""), "BAND", mwfix::tijd(0, 3, 0)},
                      {1, 2, "Alone", "Someone else", {}}}});
        // OTH-2 has the song on sides 1 and 2, the second time in lower case, so it must be listed
        // once per side. OTH-1's "Alone" has a different performer and must not match the current
        // carrier's "Alone" by "Solo".
        c_->carrier({"OTH-2", "Other Two", 0, 0, {}, {}, false, false,
                     {{1, 1, "Twice", "Duo", {}}, {2, 1, "twice", "duo", {}}}});
        // The current carrier holds "Alone" on two sides of its own.
        c_->carrier({"CUR", "Current", 0, 0, {}, {}, false, false,
                     {{1, 1, quoted, "Band", {}}, {1, 2, "Alone", "Solo", {}}, {1, 3, "Twice", "Duo", {}},
                      {2, 1, "Alone", "Solo", {}}}});
        mwfix::show(w(), *c_);
        // Fills Plaat with the four songs of CUR and makes it the current carrier, which the two
        // checks below confirm.
        w().VulPlaatLijst(QStringLiteral("CUR"));
        QCOMPARE(CurSerieNR, QStringLiteral("CUR"));
        QCOMPARE(w().Plaat->rowCount(), 4);
        // Drops whatever the setup printed, so each test counts only the events of its own
        // command.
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

    // Quotes match like any text, case is ignored (the first line shows the
    // found song as stored), the current carrier never counts, and a carrier
    // with the song on two sides is listed twice. Lines of 288 twips at 12 pt.
    void layout()
    {
        selectRows({0, 1, 2, 3});
        // Goes through the menu action rather than the handler, which also checks that the action
        // is connected.
        w().WaarTeVinden->trigger();
        // Columns start at 0, 3000 and 6000 twips, and lines are 288 apart. Each song takes at
        // least one line and is followed by an empty line. For example, "Alone" has no other
        // carrier at 576, 864 stays empty, and "Twice" starts at 1152 with a second carrier line
        // at 1440.
        const QStringList expected{
            "0,0:ROCK 'N' \"ROLL\"", "3000,0:BAND", "6000,0:Other One", // then an empty line
            "0,576:Alone",           "3000,576:Solo",                    // nothing elsewhere
            "0,1152:Twice",          "3000,1152:Duo", "6000,1152:Other Two", "6000,1440:Other Two",
            "0,2016:Alone",          "3000,2016:Solo"};
        QCOMPARE(placed(rec().texts()), expected);
        for (const auto &e : rec().texts())
            QCOMPARE(e.font.size, 12.0);
        QCOMPARE(countOf(rec(), Kind::BeginDocument), 1);
        QCOMPARE(rec().documentsEnded(), 1);
        // The command prints at 12 points, but the printer's font size afterwards must again be
        // the 10 it had before.
        QCOMPARE(rec().fontSize(), 10.0);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
        QVERIFY(answers_.messages().first().title.isEmpty());
    }

    void onlySelectedRowsInListOrder()
    {
        selectRows({2});
        // Uses an uneven size so that putting the font back must give the exact value, not a
        // rounded one.
        rec().setFontSize(8.16);
        WaarTeVinden_Click(w());
        QCOMPARE(textStrings(rec().texts()), (QStringList{"Twice", "Duo", "Other Two", "Other Two"}));
        QCOMPARE(rec().fontSize(), 8.16);
    }

    void nothingSelected()
    {
        selectRows({});
        // With nothing selected, nothing reaches the printer, yet the closing message 35 is still
        // shown.
        WaarTeVinden_Click(w());
        QVERIFY(rec().events().isEmpty());
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
    }

    // A failing query or printer asks, like the other print commands.
    void failureAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes goes on") << int(platform::vbYes);
        QTest::newRow("No stops") << int(platform::vbNo);
    }

    void failureAsks()
    {
        QFETCH(int, answer);
        selectRows({0, 2});
        rec().setOrientation(platform::print::Landscape);
        // The first text to be printed fails, which raises question 155; the scripted answer
        // decides what happens next.
        rec().failNext(Kind::Text);
        answers_.answer(answer);
        WaarTeVinden_Click(w());
        QStringList expected{GetTaalTekst({155})};
        if (answer == platform::vbYes)
            expected << GetTaalTekst({35});
        QCOMPARE(answers_.texts(), expected);
        // Whatever the answer, exactly one document is ended and none stays open, and the
        // orientation set before the command comes back.
        QCOMPARE(rec().documentsEnded(), 1);
        QVERIFY(!rec().documentActive());
        QCOMPARE(rec().fontSize(), 10.0);
        QCOMPARE(rec().orientation(), platform::print::Landscape);
        if (answer == platform::vbYes)
            QVERIFY(textStrings(rec().texts()).contains("Other Two"));
        else
            QVERIFY(rec().texts().isEmpty());
    }

    void closedCatalogueAsks()
    {
        selectRows({0});
        // With the catalogue closed, the lookup itself fails before anything is printed; the
        // answer No ends the command without the closing message.
        CloseCatalogus();
        answers_.answer(platform::vbNo);
        WaarTeVinden_Click(w());
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({155})});
        QCOMPARE(rec().fontSize(), 10.0);
    }
};

PLATORIX_TEST_MAIN(TestPrintOtherCarriers)
#include "tst_print_other_carriers.moc"
