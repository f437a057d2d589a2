// The sheet of the current page (the songs sheet, the other pages through
// the list printer) and what a failure leaves behind.

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/message_service.h"
#include "printing/install_printing.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "tests/main_window/fixture.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QLabel>

using namespace printfix;

namespace {

const QString kBar = QStringLiteral("\u00A6");

QStringList textsOfDocument(const Rec &rec) { return textStrings(rec.texts()); }

} // namespace

class TestPrintSheets : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    std::unique_ptr<InstalledRecorder> printer_;

    Rec &rec() { return printer_->rec; }
    FRMKlanto &w() { return *w_; }

    void turnTo(int page)
    {
        const int before = w().Tab->currentPage();
        w().Tab->setCurrentPage(page);
        if (before == page)
            return;
        // Turning the page fills its list as the user would see it.
        w().Tab_Click(before);
    }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        QCOMPARE(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR")), platform::com::S_OK);
    }

    void init()
    {
        answers_.clear();
        printer_ = std::make_unique<InstalledRecorder>();
        w_ = std::make_unique<FRMKlanto>();
        InstallPrinting(*w_);
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Sheets"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
        w().VulPlaatLijst(QStringLiteral("LP-010"));
        turnTo(0);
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

    // Every row, selected or not, with the broken bar at 300, 600, 3600 and
    // 6600; the heading centred on 7000 twips in 16 points, bold, underlined.
    void songsSheet_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("DrukTab(0)") << 0;
        QTest::newRow("DrukTab(1)") << 1;
    }

    void songsSheet()
    {
        QFETCH(int, index);
        const platform::ListView *plaat = w().Plaat;
        QCOMPARE(plaat->rowCount(), 7);
        QCOMPARE(w().L[99]->text(), QStringLiteral("Greatest Hits"));
        w().Plaat->setRowSelected(0, false);
        w().Plaat->setRowSelected(2, true);

        w().DrukTab[index]->trigger();

        const QList<Rec::Event> texts = rec().texts();
        QCOMPARE(texts.first().text, QStringLiteral("Greatest Hits"));
        QCOMPARE(texts.first().at, QPointF((7000 - 13 * 16 * 12) / 2.0, 0));
        QCOMPARE(texts.first().font.size, 16.0);
        QVERIFY(texts.first().font.bold);
        QVERIFY(texts.first().font.underline);

        QStringList expected{QStringLiteral("0,0:Greatest Hits")};
        const double rowHeight = 8.16 * 24;
        for (int r = 0; r < plaat->rowCount(); ++r) {
            const double y = 2 * 16 * 24 + r * rowHeight;
            const QString at = QStringLiteral(",%1:").arg(y);
            expected << "0" + at + plaat->text(r, 2) << "300" + at + kBar + plaat->text(r, 3)
                     << "600" + at + kBar + plaat->text(r, 0) << "3600" + at + kBar + plaat->text(r, 1)
                     << "6600" + at + kBar + plaat->text(r, 4);
        }
        QStringList got = placed(texts);
        got[0] = "0,0:" + texts.first().text; // its X is checked above
        QCOMPARE(got, expected);
        for (int i = 1; i < texts.size(); ++i) {
            QCOMPARE(texts.at(i).font.size, 8.16);
            QVERIFY(!texts.at(i).font.bold && !texts.at(i).font.underline);
        }
        // A song without a time ends in a bare bar.
        QVERIFY(got.contains(QStringLiteral("6600,%1:").arg(2 * 16 * 24 + 3 * rowHeight) + kBar));

        QCOMPARE(countOf(rec(), Kind::BeginDocument), 1);
        QCOMPARE(rec().documentsEnded(), 1);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
        QVERIFY(answers_.messages().first().title.isEmpty());
        // The sheet's font stays.
        QCOMPARE(rec().fontSize(), 8.16);
        QVERIFY(!rec().fontBold() && !rec().fontUnderline());
    }

    void emptySongsListPrintsHeadingOnly()
    {
        w().VulPlaatLijst(QStringLiteral("MC-7"));
        QCOMPARE(w().Plaat->rowCount(), 0);
        DrukTab_Click(w(), 1);
        QCOMPARE(placed(rec().texts()), QStringList{QStringLiteral("2540,0:Empty tape")});
        QCOMPARE(rec().documentsEnded(), 1);
    }

    // The carriers page: index 0 the selected carriers, 1 all; other pages
    // every row. One list print, one document, nothing empty after it.
    void listPages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("carriers, selection") << 1 << 0 << QStringList{"CD-002", "LP-010"}
                                             << QStringList{"CD-001", "CD-003", "MC-7", "CD-ZERO"};
        QTest::newRow("carriers, all") << 1 << 1
                                       << QStringList{"CD-001", "CD-002", "CD-003", "LP-010", "MC-7", "CD-ZERO"}
                                       << QStringList{};
        QTest::newRow("types") << 2 << 1 << QStringList{"CD", "LP", "MC", "DVD", "Compact disc"} << QStringList{};
        QTest::newRow("places") << 3 << 1 << QStringList{"Kast A", "Zolder", "Woonkamer"} << QStringList{};
    }

    void listPages()
    {
        QFETCH(int, page);
        QFETCH(int, index);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        turnTo(page);
        if (page == 1) {
            for (int r = 0; r < w().Titels->rowCount(); ++r) {
                const QString serie = w().Titels->text(r, 1);
                w().Titels->setRowSelected(r, serie == "CD-002" || serie == "LP-010");
            }
        }
        w().DrukTab[index]->trigger();
        const QStringList texts = textsOfDocument(rec());
        for (const QString &p : present)
            QVERIFY2(texts.contains(p), qPrintable(p));
        for (const QString &a : absent)
            QVERIFY2(!texts.contains(a), qPrintable(a));
        QCOMPARE(countOf(rec(), Kind::BeginDocument), 1);
        QCOMPARE(rec().documentsEnded(), 1);
        QCOMPARE(rec().events().last().kind, Kind::EndDocument);
        // The header underlined on top; the rows not.
        QVERIFY(rec().texts().first().font.underline);
        QVERIFY(!rec().texts().last().font.underline);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
        QCOMPARE(rec().orientation(), platform::print::Portrait);
    }

    void performerAndTitlePages()
    {
        turnTo(4);
        // Whatever the list holds, it goes to the list printer: one document.
        w().DrukTab[1]->trigger();
        QCOMPARE(rec().documentsEnded(), 1);
        rec().clear();
        answers_.clear();
        turnTo(5);
        w().DrukTab[1]->trigger();
        QCOMPARE(rec().documentsEnded(), 1);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
    }

    void noPrinterNoOutput_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("songs") << 0;
        QTest::newRow("carriers") << 1;
    }

    void noPrinterNoOutput()
    {
        QFETCH(int, page);
        turnTo(page);
        rec().setDeviceName(QString());
        DrukTab_Click(w(), 1);
        QVERIFY(rec().events().isEmpty());
        QVERIFY(answers_.messages().isEmpty());
    }

    // The list printer fails half-way (its header, on landscape paper): its
    // document is discarded, underline and orientation are back, and the
    // question follows. Yes: the closing message and no further document.
    void listPrinterFails_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(platform::vbNo);
        QTest::newRow("Yes") << int(platform::vbYes);
    }

    void listPrinterFails()
    {
        QFETCH(int, answer);
        turnTo(1);
        rec().failNext(Kind::Text);
        answers_.answer(answer);
        DrukTab_Click(w(), 1);
        QCOMPARE(countOf(rec(), Kind::AbortDocument), 1);
        QCOMPARE(rec().documentsEnded(), 0);
        QVERIFY(!rec().documentActive());
        QCOMPARE(rec().orientation(), platform::print::Portrait);
        QVERIFY(!rec().fontUnderline());
        QCOMPARE(rec().fontSize(), 10.0);
        QStringList expected{GetTaalTekst({155})};
        if (answer == platform::vbYes)
            expected << GetTaalTekst({35});
        QCOMPARE(answers_.texts(), expected);
        QCOMPARE(answers_.messages().first().style,
                 unsigned(platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton2));

        // The next print starts clean: portrait, header underlined, rows not.
        rec().clear();
        answers_.clear();
        turnTo(2);
        DrukTab_Click(w(), 1);
        QCOMPARE(rec().events().first().orientation, platform::print::Portrait);
        QCOMPARE(rec().documentsEnded(), 1);
        QVERIFY(!rec().texts().last().font.underline);
    }

    // The songs sheet fails on its heading, answered No: the document is
    // ended, the font is as found and no closing message follows.
    void songsSheetNo()
    {
        rec().setFontSize(11);
        rec().failNext(Kind::Text);
        answers_.answer(platform::vbNo);
        DrukTab_Click(w(), 1);
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({155})});
        QCOMPARE(rec().documentsEnded(), 1);
        QVERIFY(!rec().documentActive());
        QCOMPARE(rec().fontSize(), 11.0);
        QVERIFY(!rec().fontBold() && !rec().fontUnderline());
    }

    // Yes on a failed row goes on with the next row.
    void songsSheetYes()
    {
        rec().failNext(Kind::Text);
        answers_.answer(platform::vbYes);
        DrukTab_Click(w(), 1);
        QCOMPARE(answers_.texts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({35})}));
        QCOMPARE(rec().documentsEnded(), 1);
        // Heading lost, every row printed in the rows' font.
        const QList<Rec::Event> texts = rec().texts();
        QCOMPARE(texts.size(), 7 * 5);
        QCOMPARE(texts.first().font.size, 8.16);
    }

    // A library that cannot be created: the failure question; Yes still
    // prints the songs sheet, which does not need it.
    void listPrinterMissing()
    {
        const QString library = qEnvironmentVariable("PLATORIX_BIN_DIR") + "/libquarn_x_dll.so";
        QCOMPARE(platform::com::runRegistrationEntry(library, true), platform::com::S_OK);
        answers_.answer(platform::vbYes);
        DrukTab_Click(w(), 1);
        QCOMPARE(answers_.texts(), (QStringList{GetTaalTekst({155}), GetTaalTekst({35})}));
        QCOMPARE(rec().documentsEnded(), 1);
        QCOMPARE(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR")), platform::com::S_OK);
    }

    void printerChoiceOnRecorderDoesNothing()
    {
        DrukKies_Click(w());
        QVERIFY(rec().events().isEmpty());
        QVERIFY(answers_.messages().isEmpty());
    }
};

PLATORIX_TEST_MAIN(TestPrintSheets)
#include "tst_print_sheets.moc"
