// Whole prints through the real page printer into PDF files, read back with
// pdftotext. With PLATORIX_KEEP_PRINTS naming a folder the files are copied
// there for a person to look at.

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/print/qt_page_printer.h"
#include "platform/tabs/page_control.h"
#include "printing/install_printing.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "tests/main_window/fixture.h"
#include "tests/printing/print_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace printfix;
using platform::print::QtPagePrinter;

// One window and one sample catalogue serve every test in the case, so tests that change the tab
// page put it back before they end.
class TestPrintPdf : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    QString folder_;

    FRMKlanto &w() { return *w_; }

    // Number 1 has no suffix. For example, ("cassette", 1) gives folder/cassette.pdf, and
    // ("cassette", 2) gives folder/cassette-2.pdf.
    QString fileNumber(const QString &name, int n) const
    {
        return folder_ + "/" + name + (n == 1 ? QString() : "-" + QString::number(n)) + ".pdf";
    }

    // Prints through a PDF page printer named after `name`; the files made.
    QStringList printTo(const QString &name, const std::function<void()> &command)
    {
        // Each document after the first is expected as a numbered file next to this path. The
        // printer lives only inside this call, so it is uninstalled before it goes out of scope.
        QtPagePrinter pdf(folder_ + "/" + name + ".pdf");
        platform::print::setPagePrinter(&pdf);
        command();
        platform::print::setPagePrinter(nullptr);
        // In the order printed: name.pdf, name-2.pdf, name-3.pdf, ...
        QFileInfoList made;
        // Stops at the first number that does not exist, so a gap in the numbering would hide the
        // files after it; each test therefore uses its own name.
        for (int n = 1; QFileInfo::exists(fileNumber(name, n)); ++n)
            made << QFileInfo(fileNumber(name, n));
        QStringList files;
        for (const QFileInfo &f : made) {
            files << f.absoluteFilePath();
            const QString keep = qEnvironmentVariable("PLATORIX_KEEP_PRINTS");
            if (!keep.isEmpty()) {
                QDir().mkpath(keep);
                // QFile::copy does not overwrite an existing file, so an older copy with the same
                // name is removed first.
                QFile::remove(keep + "/" + f.fileName());
                QFile::copy(f.absoluteFilePath(), keep + "/" + f.fileName());
            }
        }
        return files;
    }

    // Runs of blanks read back as one: the gaps between texts are the layout's.
    static QString textOf(const QString &file) { return run("pdftotext", {"-layout", file, "-"}).simplified(); }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        // Registration must succeed before any print is tried; otherwise the whole case stops
        // here.
        QCOMPARE(quarnx::ensureRegistered(qEnvironmentVariable("PLATORIX_BIN_DIR")), platform::com::S_OK);
        w_ = std::make_unique<FRMKlanto>();
        InstallPrinting(*w_);
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Pdf"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
        folder_ = testsupport::environment().newFolder("prints");
    }

    void cleanupTestCase()
    {
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    void init() { answers_.clear(); }

    void cleanup() { QCOMPARE(answers_.unanswered(), 0); }

    // Two sides, two files; performers because the carrier has several.
    void cassetteCover()
    {
        CurSerieNR = QStringLiteral("LP-010");
        const QStringList files = printTo("cassette", [&] { DrukCassette_Click(w()); });
        QCOMPARE(files.size(), 2);
        const QString side1 = textOf(files.at(0));
        const QString side2 = textOf(files.at(1));
        // The cassette sleeve prints its title twice on each side.
        QCOMPARE(side1.count("Greatest Hits"), 2);
        // Only one space follows the number, because simplified() collapses the two spaces printed
        // between number and title.
        QVERIFY2(side1.contains("01 Non, je ne regrette rien"), qPrintable(side1));
        QVERIFY(side1.contains(QStringLiteral("Édith Piaf")));
        QVERIFY(side1.contains("03 1999"));
        QVERIFY(side1.contains("06:15"));
        QVERIFY(!side1.contains("Eleanor"));
        QVERIFY2(side2.contains("04 (Sittin' On) The Dock of the Bay"), qPrintable(side2));
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({67})});
    }

    void cdInlay()
    {
        CurSerieNR = QStringLiteral("CD-001");
        const QStringList files = printTo("inlay", [&] { DrukCD_Click(w()); });
        QCOMPARE(files.size(), 2);
        const QString side1 = textOf(files.at(0));
        QCOMPARE(side1.count("Abbey Road"), 1);
        QVERIFY(side1.contains("01 Come Together"));
        QVERIFY(side1.contains("04:20"));
        // CD-001 is not marked as having several performers, so no performer column is printed.
        QVERIFY(!side1.contains("The Beatles")); // one performer only
        QVERIFY(textOf(files.at(1)).contains("12 Here Comes the Sun"));
    }

    void songsSheet()
    {
        w().VulPlaatLijst(QStringLiteral("LP-010"));
        // The songs sheet is printed from page 0 of Tab, with LP-010's songs loaded just above.
        w().Tab->setCurrentPage(0);
        const QStringList files = printTo("sheet", [&] { DrukTab_Click(w(), 1); });
        QCOMPARE(files.size(), 1);
        const QString text = textOf(files.first());
        QVERIFY(text.contains("Greatest Hits"));
        // In the sheet's text, the title is expected right after a broken bar character (U+00A6).
        QVERIFY2(text.contains(QStringLiteral("\u00A6Eleanor Rigby")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\u00A6Otis Redding")));
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({35})});
    }

    void carriersList()
    {
        w().Tab->setCurrentPage(1);
        w().Tab_Click(0);
        const QStringList files = printTo("carriers", [&] { DrukTab_Click(w(), 1); });
        QCOMPARE(files.size(), 1);
        const QString text = textOf(files.first());
        for (const char *title : {"Abbey Road", "Arrival", "Greatest Hits", "Love Songs", "Silence"})
            QVERIFY2(text.contains(QLatin1String(title)), title);
        // Switches back to page 0 and its list, so that otherCarriers finds Plaat as it expects.
        w().Tab->setCurrentPage(0);
        w().Tab_Click(1);
    }

    void otherCarriers()
    {
        w().VulPlaatLijst(QStringLiteral("CD-001"));
        // Selects every song of CD-001 so that each of them is looked up.
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, true);
        const QStringList files = printTo("where", [&] { WaarTeVinden_Click(w()); });
        QCOMPARE(files.size(), 1);
        const QString text = textOf(files.first());
        QVERIFY(text.contains("Come Together"));
        QVERIFY(text.contains("Octopus's Garden"));
    }
};

PLATORIX_TEST_MAIN(TestPrintPdf)
#include "tst_print_pdf.moc"
