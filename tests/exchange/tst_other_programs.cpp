// Workbooks and CSV files written by other spreadsheet programs (fixtures
// made by LibreOffice and gnumeric, see fixtures/README.md), imported as the
// import file chooser imports them: every value arrives as the program
// showed it, or the log says why not.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/import_log.h"
#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"

using namespace exchangetest;

namespace {

QString fixture(const QString &name) { return QStringLiteral(EXCHANGE_FIXTURES "/") + name; }

const QStringList kLines{"Twee\nregels|Tab\tin| 1 | 1 |Titel één|LO-1|00:03:05|CD|Kast|31-12-2005",
                         "Drie   spaties|Perf| 1 | 2 |Titel één|LO-1|00:04:05|CD|Kast|31-12-2005",
                         "Vier|Perf| 1 | 3 |Titel één|LO-1|00:00:00|CD|Kast|31-12-2005"};
const QStringList kNamed{"Benoemd|Perf| 1 | 1 |Bereik|NR-1|00:03:05|CD|Kast|31-12-2005",
                         "Formules|Perf| 1 | 2 |Bereik|NR-1|00:04:05|CD|Kast|31-12-2005"};

} // namespace

class TestOtherPrograms : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> target_;
    QString folder_;
    QStringList shownEntries_;

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        answers_.clear();
        shownEntries_.clear();
        SetLogShower([this](const QString &, const QStringList &entries) { shownEntries_ = entries; });
        w_ = std::make_unique<FRMKlanto>();
        target_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Target"));
        mwfix::show(*w_, *target_);
        folder_ = testsupport::environment().newFolder(QStringLiteral("p-%1").arg(QTest::currentTestFunction()));
    }

    void cleanup()
    {
        SetLogShower(nullptr);
        w_.reset();
        CloseCatalogus();
        target_.reset();
        QCOMPARE(mwfix::takeMissedTexts(), QString());
    }

    // Paragraphs, tabs and runs of blanks of a cell's text; formulas read as
    // their saved results; named ranges, print ranges, filters and
    // validations in any address form passed over.
    void workbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("LibreOffice .ods") << "lo_lines.ods" << kLines << QStringList();
        QTest::newRow("LibreOffice .xlsx") << "lo_lines.xlsx" << kLines << QStringList();
        // LibreOffice saves 0 as the result of a formula giving a text in
        // this form: that row is refused, and said to be.
        QTest::newRow("LibreOffice .xls") << "lo_lines.xls" << QStringList{kLines.at(0), kLines.at(2)}
                                          << QStringList{CheckEntry(3, 9)};
        QTest::newRow("gnumeric .ods") << "gnumeric.ods" << kLines << QStringList();
        QTest::newRow("gnumeric .xls") << "gnumeric.xls" << kLines << QStringList();
        QTest::newRow("gnumeric .xlsx") << "gnumeric.xlsx" << kLines << QStringList();
        QTest::newRow("LibreOffice .ods with names") << "lo_named.ods" << kNamed << QStringList();
        QTest::newRow("LibreOffice .xlsx with names") << "lo_named.xlsx" << kNamed << QStringList();
        QTest::newRow("gnumeric .ods with names") << "gnumeric_named.ods" << kNamed << QStringList();
        // Without its result a formula is an empty cell: the row's number fails.
        QTest::newRow("formula without result, .xlsx")
            << "no_result.xlsx"
            << QStringList{"Inline song|Perf, one| 1 | 1 |Inline title|INL-1|00:03:05|Tape|Shelf 9|05-03-1998"}
            << QStringList{CheckEntry(3, 4)};
        QTest::newRow("formula without result, .ods")
            << "no_result.ods"
            << QStringList{"Inline song|Perf, one| 1 | 1 |Inline title|INL-1|00:03:05|Tape|Shelf 9|05-03-1998"}
            << QStringList{CheckEntry(3, 4)};
        // The built-in format 22 (date and time) has no code of its own.
        QTest::newRow("purchase date in the built-in format 22")
            << "date_22.xlsx"
            << QStringList{"Inline song|Perf, one| 1 | 1 |Inline title|INL-1|00:03:05|Tape|Shelf 9|05-03-1998"}
            << QStringList();
    }

    void workbooks()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, log);
        ImportXls(fixture(file));
        QCOMPARE(answers_.texts().filter(GetTaalTekst({832})), QStringList());
        QCOMPARE(shownEntries_, log);
        QCOMPARE(catalogueRows(), rows);
    }

    // What OOXML escapes as _xHHHH_ reads back as it was written; an escape
    // that stands for itself is not read as one.
    void ooxmlEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("carriage return") << QStringLiteral("Multi\r\nline");
        QTest::newRow("control character") << QStringLiteral("Bell\x07");
        QTest::newRow("text that looks like an escape") << QStringLiteral("Lit _x0041_ text");
        QTest::newRow("escaped underscore") << QStringLiteral("_x005F_x000D_");
        QTest::newRow("lower-case digits") << QStringLiteral("_x000d_");
        QTest::newRow("no escape") << QStringLiteral("_x12_ _xGHIJ_ _x");
    }

    void ooxmlEscapes()
    {
        QFETCH(QString, text);
        SheetContent sheet;
        sheet.set(1, 4, SheetCell::ofText(text));
        const QString file = folder_ + QStringLiteral("/escapes.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        const auto read = ReadWorkbook(file);
        QVERIFY(read);
        QCOMPARE(read->cell(1, 4).text, text);
    }

    // The title check compares the serial number that the row's title gives
    // (the first carrier of that title) with the row's serial number.
    void titleCheckBySerialOfTheTitle()
    {
        w_.reset();
        CloseCatalogus();
        target_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Titles"));
        target_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        target_->carrier({QStringLiteral("GH-1"), QStringLiteral("Greatest Hits"), 0, 0, {}, {}, false, false, {}});
        target_->carrier({QStringLiteral("GH-2"), QStringLiteral("Greatest Hits"), 0, 0, {}, {}, false, false, {}});
        target_->carrier({QStringLiteral("OT-1"), QStringLiteral("Other"), 0, 0, {}, {}, false, false, {}});
        w_ = std::make_unique<FRMKlanto>();
        mwfix::show(*w_, *target_);
        const auto row = [](const char *serie, const char *titel, int nr) {
            ExportRegel r;
            r.Lied = QStringLiteral("Song");
            r.Uitvoerder = QStringLiteral("P");
            r.Zijde = 1;
            r.NR = nr;
            r.Titel = QLatin1String(titel);
            r.SerieNR = QLatin1String(serie);
            r.TypeText = QStringLiteral("CD");
            r.PlaatsText = QStringLiteral("?");
            return r;
        };
        SheetContent sheet;
        AppendExchangeRows(sheet, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
                           {row("GH-1", "Greatest Hits", 1),   // the title's first carrier: no entry
                            row("GH-2", "greatest hits", 1),   // the title gives GH-1
                            row("OT-1", "Greatest Hits", 1),   // the title gives GH-1
                            row("OT-1", "Nowhere", 2),         // no carrier has the title
                            row("OT-1", "OTHER", 3)});         // capitals alike
        const QString file = folder_ + QStringLiteral("/titles.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        ImportXls(file);
        const QString entry = GetTaalTekst({167, 168});
        QCOMPARE(shownEntries_, (QStringList{entry, entry, entry}));
        QCOMPARE(catalogueRows().size(), 5);
    }
};

PLATORIX_TEST_MAIN(TestOtherPrograms)
#include "tst_other_programs.moc"
