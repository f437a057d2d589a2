// Workbooks and CSV files written by other spreadsheet programs (fixtures
// made by LibreOffice and gnumeric, see fixtures/README.md), imported as the
// import file chooser imports them: every value arrives as the program
// showed it, or the log says why not.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/frm_log.h"
#include "exchange/import_log.h"
#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"

#include <QPlainTextEdit>

using namespace exchangetest;

namespace {

QString fixture(const QString &name) { return QStringLiteral(EXCHANGE_FIXTURES "/") + name; }

const QStringList kLines{"Twee regels|Tab\tin| 1 | 1 |Titel één|LO-1|00:03:05|CD|Kast|31-12-2005",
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

    // A new target catalogue, filled before it is opened.
    void openTarget(const QString &name, const std::function<void(mwfix::Catalogue &)> &fill = {})
    {
        w_.reset();
        CloseCatalogus();
        target_ = std::make_unique<mwfix::Catalogue>(name);
        if (fill)
            fill(*target_);
        w_ = std::make_unique<FRMKlanto>();
        mwfix::show(*w_, *target_);
        shownEntries_.clear();
    }

    // The rows a file gives imported into a new, empty catalogue.
    QStringList rowsImportedFrom(const QString &file)
    {
        openTarget(QFileInfo(file).baseName());
        if (file.endsWith(QLatin1String(".csv")))
            ImportCsv(file);
        else
            ImportXls(file);
        return catalogueRows();
    }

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
        // An error value is a value, of no kind a column takes: its row is
        // refused with the column, never read as an empty cell.
        const QStringList kept{"Goed|Perf| 1 | 1 |Album|ERR-1|00:03:05|CD|Kast|31-12-2005",
                               "Laatste|Perf| 1 | 7 |Album|ERR-1|00:03:05|CD|Kast|31-12-2005"};
        const QStringList refused{CheckEntry(3, 10), CheckEntry(4, 10), CheckEntry(5, 10), CheckEntry(6, 3),
                                  CheckEntry(7, 6)};
        QTest::newRow("LibreOffice .xlsx with error values") << "lo_errors.xlsx" << kept << refused;
        QTest::newRow("LibreOffice .ods with error values") << "lo_errors.ods" << kept << refused;
        QTest::newRow("LibreOffice .xls with error values") << "lo_errors.xls" << kept << refused;
        const QStringList gnumericKept{"Goed|Perf| 1 | 1 |Album|GN-1|00:03:05|CD|Kast|31-12-2005",
                                       "Laatste|Perf| 1 | 4 |Album|GN-1|00:03:05|CD|Kast|31-12-2005"};
        const QStringList gnumericRefused{CheckEntry(3, 10), CheckEntry(4, 4)};
        QTest::newRow("gnumeric .xlsx with error values") << "gnumeric_errors.xlsx" << gnumericKept << gnumericRefused;
        QTest::newRow("gnumeric .xls with error values") << "gnumeric_errors.xls" << gnumericKept << gnumericRefused;
        QTest::newRow("gnumeric .ods with error values") << "gnumeric_errors.ods" << gnumericKept << gnumericRefused;
        // gnumeric's .ods gives an error as the formula's text, without
        // LibreOffice's mark: still an error in every column, texts too.
        const QStringList textErrorsKept{"Goed|Perf| 1 | 1 |Album|GT-1|00:03:05|CD|Kast|31-12-2005",
                                         "Laatste|Perf| 1 | 7 |Album|GT-1|00:03:05|CD|Kast|31-12-2005"};
        const QStringList textErrorsRefused{CheckEntry(3, 1), CheckEntry(4, 2), CheckEntry(5, 6), CheckEntry(6, 8),
                                            CheckEntry(7, 9)};
        QTest::newRow("gnumeric .ods with errors in text columns") << "gnumeric_text_errors.ods" << textErrorsKept
                                                                   << textErrorsRefused;
        QTest::newRow("gnumeric .xlsx with errors in text columns") << "gnumeric_text_errors.xlsx" << textErrorsKept
                                                                    << textErrorsRefused;
        QTest::newRow("gnumeric .xls with errors in text columns") << "gnumeric_text_errors.xls" << textErrorsKept
                                                                   << textErrorsRefused;
        // A boolean is no number, and an error no value, in any format: a
        // constant TRUE as the side and a constant #N/A as the number.
        const QStringList constantsKept{"Goed|Perf| 1 | 1 |Album|GB-1|00:03:05|CD|Kast|31-12-2005",
                                        "Laatste|Perf| 1 | 4 |Album|GB-1|00:03:05|CD|Kast|31-12-2005"};
        const QStringList constantsRefused{CheckEntry(3, 3), CheckEntry(4, 4)};
        QTest::newRow("gnumeric .xls with a boolean and an error") << "gnumeric_constants.xls" << constantsKept
                                                                   << constantsRefused;
        QTest::newRow("gnumeric .xlsx with a boolean and an error") << "gnumeric_constants.xlsx" << constantsKept
                                                                    << constantsRefused;
        QTest::newRow("gnumeric .ods with a boolean and an error") << "gnumeric_constants.ods" << constantsKept
                                                                   << constantsRefused;
        // The 1904 date system moves dates only: a song time stays a time.
        const QStringList dates1904{"Datum 1|Perf| 1 | 1 |Album|D1904-1|00:03:25|CD|Kast|31-12-2005",
                                    "Datum 2|Perf| 1 | 2 |Album|D1904-2|00:00:00|CD|Kast|02-01-1904",
                                    "Datum 3|Perf| 1 | 3 |Album|D1904-3|00:59:59|CD|Kast|16-12-2026"};
        QTest::newRow("LibreOffice .xlsx in the 1904 date system") << "lo_dates1904.xlsx" << dates1904 << QStringList();
        QTest::newRow("LibreOffice .xls in the 1904 date system") << "lo_dates1904.xls" << dates1904 << QStringList();
        // A note longer than one record of an Excel 95 file goes on in the next.
        QTest::newRow("gnumeric Excel 95 .xls with a long text")
            << "gnumeric_long_text95.xls"
            << QStringList{"Kort|Perf| 1 | 1 |Album|G95-1|00:03:05|CD|Kast|31-12-2005",
                           "Lang|Perf| 1 | 2 |Album|G95-1|00:03:05|CD|Kast|31-12-2005",
                           "Laatste|Perf| 1 | 3 |Album|G95-1|00:03:05|CD|Kast|31-12-2005"}
            << QStringList();
        // The first worksheet, wherever a chart sheet stands; its part found
        // however the workbook's link to it is written.
        QTest::newRow(".xlsx with a chart sheet first") << "chart_first.xlsx" << kLines << QStringList();
        QTest::newRow(".xlsx sheet linked as ./worksheets") << "link_dot.xlsx" << kLines << QStringList();
        QTest::newRow(".xlsx sheet linked as ../xl/worksheets") << "link_up.xlsx" << kLines << QStringList();
        // A control character refuses its row, as it refuses a CSV line.
        const QStringList controlKept{"Goed|Perf| 1 | 1 |Album|CTL-1|00:03:05|CD|Kast|31-12-2005"};
        const QStringList controlRefused{GetTaalTekst({2153}) + QStringLiteral(" 3 CTL-\u24021"),
                                         GetTaalTekst({2153}) + QStringLiteral(" 4 Bel\u2407")};
        QTest::newRow("LibreOffice .xlsx with control characters") << "lo_control.xlsx" << controlKept << controlRefused;
        QTest::newRow("LibreOffice .xls with control characters") << "lo_control.xls" << controlKept << controlRefused;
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

    // LibreOffice's own CSV: its header (the export's, in Dutch) passed over,
    // a quoted field over two lines read as one row, its month-first dates
    // left empty and said to be.
    void csvOfLibreOffice()
    {
        ImportCsv(fixture(QStringLiteral("lo_lines_saved.csv")));
        const QString unreadable = GetTaalTekst({2154});
        const QString date = GetTaalTekst({50}) + QStringLiteral(": 12/31/05 \u2192 ") + GetTaalTekst({2155});
        QCOMPARE(shownEntries_, (QStringList{unreadable + QStringLiteral(" 2 ") + date}));
        QCOMPARE(catalogueRows(), (QStringList{"Twee regels|Tabin| 1 | 1 |Titel één|LO-1|00:03:05|CD|Kast|",
                                               "Drie   spaties|Perf| 1 | 2 |Titel één|LO-1|00:04:05|CD|Kast|",
                                               "Vier|Perf| 1 | 3 |Titel één|LO-1|00:00:00|CD|Kast|"}));
    }

    // The export's header is known by its first ten fields, whatever
    // columns the user added after them: LibreOffice's file of the Dutch
    // header and two notes columns imports its songs and nothing else.
    void headerWithMoreColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("LibreOffice .csv") << "lo_header_notes.csv";
        QTest::newRow("LibreOffice .xlsx") << "lo_header_notes.xlsx";
    }

    void headerWithMoreColumns()
    {
        QFETCH(QString, file);
        const QString path = fixture(file);
        if (path.endsWith(QLatin1String(".csv")))
            ImportCsv(path);
        else
            ImportXls(path);
        QCOMPARE(shownEntries_, QStringList());
        QCOMPARE(catalogueRows(), (QStringList{"Eerste|Perf| 1 | 1 |Album|HN-1|00:03:05|CD|Kast|",
                                               "Tweede|Perf| 1 | 2 |Album|HN-1|00:03:05|CD|Kast|"}));
    }

    // A sheet of only that header, with its notes columns, is an empty
    // exchange sheet: no problem to log.
    void headerAloneWithMoreColumns()
    {
        SheetContent sheet;
        const QStringList header{"Lied", "Uitvoerder", "Zijde", "Nr.", "Titel", "Serienummer", "Tijd", "Soort", "Plaats",
                                 "Aankoopdatum", "Opmerking", "Bron"};
        for (int col = 0; col < header.size(); ++col)
            sheet.set(0, col, SheetCell::ofText(header.at(col)));
        const QString path = folder_ + QStringLiteral("/header.xlsx");
        QVERIFY(WriteXlsx(path, sheet));
        ImportXls(path);
        QCOMPARE(shownEntries_, QStringList());
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({318, 338})});
        QCOMPARE(catalogueRows(), QStringList());
    }

    // Nothing stored otherwise than the file has it without a log line;
    // lines that cannot be read are refused with their line numbers.
    void csvLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("rows");
        const QString unreadable = GetTaalTekst({2154});
        const QString arrow = QStringLiteral(" \u2192 ");
        const QString side = GetTaalTekst({205}) + QStringLiteral(": ");
        const QString number = GetTaalTekst({133}) + QStringLiteral(": ");

        QTest::newRow("a quote not closed takes no good line with it")
            << QByteArray("Een,P,1,1,T,S,,CD,K,\r\nTwee,P,1,2,T,S,,CD,K,\r\n\"never closed,Perf,1,3,T,S,,CD,K,\r\n"
                          "Vier,P,1,4,T,S,,CD,K,\r\nVijf,P,1,5,T,S,,CD,K,\r\n"
                          "Blue Monday (12\" mix),New Order,1,6,T,S,,CD,K,\r\n")
            << QStringList{GetTaalTekst({2152}) + QStringLiteral(" 3 \"never closed,Perf,1,3,T,S,,CD,K,")}
            << QStringList{"Een|P| 1 | 1 |T|S|00:00:00|CD|K|", "Twee|P| 1 | 2 |T|S|00:00:00|CD|K|",
                           "Vier|P| 1 | 4 |T|S|00:00:00|CD|K|", "Vijf|P| 1 | 5 |T|S|00:00:00|CD|K|",
                           "Blue Monday (12\" mix)|New Order| 1 | 6 |T|S|00:00:00|CD|K|"};
        QTest::newRow("a first line of words is a song")
            << QByteArray("Intro,Band,A,B,T,S,,CD,K,\r\n")
            << QStringList{unreadable + QStringLiteral(" 1 ") + side + QStringLiteral("A") + arrow + QStringLiteral("0"),
                           unreadable + QStringLiteral(" 1 ") + number + QStringLiteral("B") + arrow + QStringLiteral("0")}
            << QStringList{"Intro|Band| 0 | 0 |T|S|00:00:00|CD|K|"};
        QTest::newRow("the export's header in English is passed over")
            << QByteArray("Song,Performer,Side,No.,Title,Serial number,Time,Type,Location,Purchase date\r\n"
                          "Een,P,1,1,T,S,,CD,K,\r\n")
            << QStringList() << QStringList{"Een|P| 1 | 1 |T|S|00:00:00|CD|K|"};
        QTest::newRow("the export's header in German, quoted, other capitals")
            << QByteArray("\"LIED\",Interpret,Seite,Nr.,Titel,Seriennummer,Dauer,Typ,Standort,Kaufdatum\nEen,P,1,1,T,S,,CD,K,\n")
            << QStringList() << QStringList{"Een|P| 1 | 1 |T|S|00:00:00|CD|K|"};
        QTest::newRow("values that do not read as they stand")
            << QByteArray("Een,P,A,1,T,S,abc,CD,K,32/13/2005\r\nTwee,P,1,2x,U,S2,3.45,CD,K,12/31/2005\r\n"
                          "Drie,P,1.5,3,V,S3,,CD,K,31-13-2005\r\n")
            << QStringList{unreadable + QStringLiteral(" 1 ") + side + QStringLiteral("A") + arrow + QStringLiteral("0"),
                           unreadable + QStringLiteral(" 1 ") + GetTaalTekst({50}) + QStringLiteral(": 32/13/2005") + arrow
                               + GetTaalTekst({2155}),
                           unreadable + QStringLiteral(" 1 ") + GetTaalTekst({304}) + QStringLiteral(": abc") + arrow
                               + QStringLiteral("00:00:00"),
                           unreadable + QStringLiteral(" 2 ") + number + QStringLiteral("2x") + arrow + QStringLiteral("2"),
                           unreadable + QStringLiteral(" 2 ") + GetTaalTekst({50}) + QStringLiteral(": 12/31/2005") + arrow
                               + GetTaalTekst({2155}),
                           unreadable + QStringLiteral(" 2 ") + GetTaalTekst({304}) + QStringLiteral(": 3.45") + arrow
                               + QStringLiteral("00:00:00"),
                           unreadable + QStringLiteral(" 3 ") + side + QStringLiteral("1.5") + arrow + QStringLiteral("1"),
                           unreadable + QStringLiteral(" 3 ") + GetTaalTekst({50}) + QStringLiteral(": 31-13-2005") + arrow
                               + GetTaalTekst({2155})}
            << QStringList{"Een|P| 0 | 1 |T|S|00:00:00|CD|K|", "Twee|P| 1 | 2 |U|S2|00:00:00|CD|K|",
                           "Drie|P| 1 | 3 |V|S3|00:00:00|CD|K|"};
        // A file of an English or German desktop read on a Dutch one.
        QTest::newRow("day-first dates of other settings")
            << QByteArray("Een,P,1,1,T,S1,,CD,K,16/12/2026\r\nTwee,P,1,2,T,S2,,CD,K,16.12.2026\r\n")
            << QStringList()
            << QStringList{"Een|P| 1 | 1 |T|S1|00:00:00|CD|K|16-12-2026", "Twee|P| 1 | 2 |T|S2|00:00:00|CD|K|16-12-2026"};
        QTest::newRow("a two-digit year, the side's bounds")
            << QByteArray("Een,P,255,1,T,S,,CD,K,05-03-30\r\nTwee,P,256,2,T,S,,CD,K,\r\nDrie,P,-1,3,T,S,,CD,K,\r\n")
            << QStringList{GetTaalTekst({835}) + QStringLiteral("Twee,P,256,2,T,S,,CD,K,"),
                           GetTaalTekst({835}) + QStringLiteral("Drie,P,-1,3,T,S,,CD,K,")}
            << QStringList{"Een|P| 255 | 1 |T|S|00:00:00|CD|K|05-03-1930"};
        QTest::newRow("control characters")
            << QByteArray("Son") + '\0' + QByteArray("g,P,1,1,T,S,,CD,K,\r\nBell\x07,P,1,2,T,S,,CD,K,\r\nTab\tok,P,1,3,T,S,,CD,K,\r\n")
            << QStringList{GetTaalTekst({2153}) + QStringLiteral(" 1 Son\u2400g,P,1,1,T,S,,CD,K,"),
                           GetTaalTekst({2153}) + QStringLiteral(" 2 Bell\u2407,P,1,2,T,S,,CD,K,")}
            << QStringList{"Tab\tok|P| 1 | 3 |T|S|00:00:00|CD|K|"};
        QTest::newRow("line breaks in quoted fields")
            << QByteArray("\"Two\r\nlines\",\"P\nQ\",1,1,\"Disc\rTitle\",S,,CD,\"Shelf\nA\",\r\n")
            << QStringList() << QStringList{"Two lines|P Q| 1 | 1 |Disc Title|S|00:00:00|CD|Shelf A|"};
        const QByteArray longLine = "Long," + QByteArray(70000, 'x') + ",1,1,T,S,,CD,K,";
        QTest::newRow("a line beyond any row")
            << QByteArray("Een,P,1,1,T,S,,CD,K,\r\n") + longLine + "\r\nTwee,P,1,2,T,S,,CD,K,\r\n"
            << QStringList{(GetTaalTekst({2151}) + QStringLiteral(" 2 Long,") + QString(400, QLatin1Char('x'))).left(kMaxLogLine - 1)
                           + QStringLiteral("\u2026")}
            << QStringList{"Een|P| 1 | 1 |T|S|00:00:00|CD|K|", "Twee|P| 1 | 2 |T|S|00:00:00|CD|K|"};
    }

    void csvLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, log);
        QFETCH(QStringList, rows);
        const QString path = folder_ + QStringLiteral("/in.csv");
        writeFile(path, file);
        ImportCsv(path);
        QCOMPARE(shownEntries_, log);
        QCOMPARE(catalogueRows(), rows);
        if (log.isEmpty())
            QVERIFY(answers_.texts().contains(GetTaalTekst({318, 338})));
    }

    // A line of 32 MB is passed over as it is read: neither the reader, nor
    // the log, nor the viewer holds it.
    void longLineHoldsLittle()
    {
        const QString path = folder_ + QStringLiteral("/long.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'x');
            for (int i = 0; i < 32; ++i)
                f.write(block);
            f.write("\r\nEen,P,1,1,T,S,,CD,K,\r\n");
        }
        SetLogShower([this](const QString &logPath, const QStringList &entries) {
            shownEntries_ = entries;
            FRMLog viewer(logPath, entries);
            QVERIFY(viewer.Text1->toPlainText().size() < 1000);
        });
        const qint64 before = testsupport::processStatusKb("VmHWM:");
        ImportCsv(path);
        const qint64 grown = testsupport::processStatusKb("VmHWM:") - before;
        // Holding the line takes several times its size; the sanitized
        // build keeps freed blocks aside for a while, so some slack is left.
        QVERIFY2(grown < 96 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grown)));
        QCOMPARE(shownEntries_.size(), 1);
        QVERIFY(shownEntries_.first().startsWith(GetTaalTekst({2151}) + QStringLiteral(" 1 xxx")));
        QCOMPARE(catalogueRows(), QStringList{"Een|P| 1 | 1 |T|S|00:00:00|CD|K|"});
    }

    // The program's own export saved again by the other programs imports as
    // the export itself: gnumeric's .xlsx, whose cells take their formats
    // from their columns' styles; LibreOffice's workbook of the CSV, whose
    // first song lies where a header would.
    void copiesOfTheProgramsExport_data()
    {
        QTest::addColumn<QString>("exported");
        QTest::addColumn<QString>("copy");
        QTest::newRow("gnumeric .xlsx of the .xlsx") << "platorix_export.xlsx" << "gnumeric_export.xlsx";
        QTest::newRow("LibreOffice .ods of the .csv") << "platorix_export.csv" << "lo_export.ods";
    }

    void copiesOfTheProgramsExport()
    {
        QFETCH(QString, exported);
        QFETCH(QString, copy);
        const QStringList rows = rowsImportedFrom(fixture(exported));
        QCOMPARE(rows.size(), 39);
        QCOMPARE(rowsImportedFrom(fixture(copy)), rows);
        QCOMPARE(shownEntries_, QStringList());
    }

    // A cell's line breaks are blanks in the one-line fields; what else it
    // holds is kept.
    void lineBreaksInCells()
    {
        ExportRegel r;
        r.Lied = QStringLiteral("Two\r\nlines");
        r.Uitvoerder = QStringLiteral("P\nQ");
        r.Zijde = 1;
        r.NR = 1;
        r.Titel = QStringLiteral("Disc\rTitle\tTab");
        r.SerieNR = QStringLiteral("S");
        r.TypeText = QStringLiteral("CD");
        r.PlaatsText = QStringLiteral("Shelf\n\nA");
        SheetContent sheet;
        AppendExchangeRows(sheet, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {r});
        const QString file = folder_ + QStringLiteral("/lines.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        ImportXls(file);
        QCOMPARE(shownEntries_, QStringList());
        QCOMPARE(catalogueRows(), QStringList{"Two lines|P Q| 1 | 1 |Disc Title\tTab|S|00:00:00|CD|Shelf  A|"});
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

    // The title check compares the row's title with the title its carrier is
    // stored under (capitals alike), once per carrier: carriers sharing a
    // title are no other title.
    void titleCheckBySerialOfTheTitle()
    {
        openTarget(QStringLiteral("Titles"), [](mwfix::Catalogue &c) {
            c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            c.carrier({QStringLiteral("GH-1"), QStringLiteral("Greatest Hits"), 0, 0, {}, {}, false, false, {}});
            c.carrier({QStringLiteral("GH-2"), QStringLiteral("Greatest Hits"), 0, 0, {}, {}, false, false, {}});
            c.carrier({QStringLiteral("OT-1"), QStringLiteral("Other"), 0, 0, {}, {}, false, false, {}});
        });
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
                           {row("GH-1", "Greatest Hits", 1),   // its own title
                            row("GH-2", "greatest hits", 1),   // its own title, capitals alike
                            row("OT-1", "Greatest Hits", 1),   // stored as "Other": told
                            row("OT-1", "Nowhere", 2),         // the same carrier: told once
                            row("OT-1", "OTHER", 3)});         // capitals alike
        const QString file = folder_ + QStringLiteral("/titles.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        ImportXls(file);
        QCOMPARE(shownEntries_, QStringList{OtherTitleEntry(4, QStringLiteral("OT-1"), QStringLiteral("Other"),
                                                            QStringLiteral("Greatest Hits"))});
        QCOMPARE(catalogueRows().size(), 5);
    }

    // Several rows of a carrier stored under another title, their serial
    // numbers in small letters or mixed: the other title is still told
    // once, with the first row and its serial number as written.
    void otherTitleToldOnceWhateverTheLetters_data()
    {
        QTest::addColumn<QStringList>("series");
        QTest::newRow("small letters") << QStringList{"ot-1", "ot-1", "ot-1"};
        QTest::newRow("mixed letters") << QStringList{"ot-1", "OT-1", "Ot-1"};
        // Spellings the catalogue takes for the same serial number.
        QTest::newRow("soft hyphen, full width") << QStringList{QString::fromUtf8("OT-\u00AD1"), "OT-1",
                                                                QString::fromUtf8("\uFF2F\uFF34-1")};
    }

    void otherTitleToldOnceWhateverTheLetters()
    {
        QFETCH(QStringList, series);
        openTarget(QStringLiteral("Letters"), [](mwfix::Catalogue &c) {
            c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            c.carrier({QStringLiteral("OT-1"), QStringLiteral("Other"), 0, 0, {}, {}, false, false, {}});
        });
        QList<ExportRegel> rows;
        for (qsizetype i = 0; i < series.size(); ++i) {
            ExportRegel r;
            r.Lied = QStringLiteral("Song %1").arg(i + 1);
            r.Uitvoerder = QStringLiteral("P");
            r.Zijde = 1;
            r.NR = int(i) + 1;
            r.Titel = QStringLiteral("Greatest Hits");
            r.SerieNR = series.at(i);
            r.TypeText = QStringLiteral("CD");
            r.PlaatsText = QStringLiteral("?");
            rows << r;
        }
        SheetContent sheet;
        AppendExchangeRows(sheet, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, rows);
        const QString file = folder_ + QStringLiteral("/letters.xlsx");
        QVERIFY(WriteXlsx(file, sheet));
        ImportXls(file);
        QCOMPARE(shownEntries_, QStringList{OtherTitleEntry(2, series.first(), QStringLiteral("Other"),
                                                            QStringLiteral("Greatest Hits"))});
    }
};

PLATORIX_TEST_MAIN(TestOtherPrograms)
#include "tst_other_programs.moc"
