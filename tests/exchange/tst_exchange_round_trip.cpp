// Export of the selection and import into another catalogue: nothing lost,
// nothing doubled, the log of what was present or rejected.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/csv_dialect.h"
#include "exchange/csv_export.h"
#include "exchange/import_log.h"
#include "exchange/install_exchange.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"
#include "exchange/workbook_layout.h"
#include "exchange/xlsx_append.h"

#include "exchange/export_target.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QScopeGuard>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace exchangetest;

// Drives the catalogue's export and import end to end through Qt Test. Before each test, init
// builds a sample source catalogue and shows it in a new FRMKlanto window. A typical test selects
// rows and exports them through ExportSelection, with a file chooser that returns a path the test
// picked. It then calls openTarget and imports the file with ImportCsv or ImportXls, comparing
// catalogueRows() before and after. Message boxes are captured by answers_, and the import log is
// intercepted through SetLogShower, so tests can check how often a log was shown, its file text
// and its entries. init and cleanup reset these hooks and the global LastExportFile, so no test
// inherits another's state.
class TestExchangeRoundTrip : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Recreated in init and destroyed first in cleanup, before CloseCatalogus, so the window is
    // gone before the catalogue it shows is closed.
    std::unique_ptr<FRMKlanto> w_;
    // Filled by mwfix::buildSample and shown at init; rows read from it are the expected side of
    // most comparisons.
    std::unique_ptr<mwfix::Catalogue> source_;
    // Created only by openTarget; rows read after that call come from this empty catalogue, so
    // they can be compared with those read from the source before it.
    std::unique_ptr<mwfix::Catalogue> target_;
    // A new folder per test, named after the running test function, so files written by one test
    // never meet another's.
    QString folder_;
    // The log file's text, read at the moment the log is shown, since a later import may rewrite
    // the same file.
    QString shownLog_;
    // The entries handed to the log shower on its most recent call; cleared in init, and by a few
    // tests between imports.
    QStringList shownEntries_;
    // Counts calls of the log shower; zero after an import means no log was shown.
    int logsShown_ = 0;

    // Dereferences without a check: valid only between init and cleanup.
    FRMKlanto &w() { return *w_; }

    // Every text the scripted answerer has seen since its last clear; tests clear it before a step
    // so that only that step's messages are compared.
    QStringList messages() const { return answers_.texts(); }

    // Installs a chooser that returns path whatever it is asked, then exports the current
    // selection. With the default keepName of 0 the tests expect the chosen path to be written; a
    // keepName of 1 reuses LastExportFile when one is set.
    void exportTo(const QString &path, int keepName = 0)
    {
        SetExportFileChooser([path] { return path; });
        ExportSelection(keepName);
    }

    // Replacing target_ destroys any earlier target catalogue before the new one is shown.
    void openTarget()
    {
        target_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Target"));
        mwfix::show(w(), *target_);
    }

private slots:
    // Opened once for the whole run: the tests build their expected messages and log entries with
    // GetTaalTekst, which needs the language file.
    void initTestCase() { mwfix::openLanguageFile(); }

    // Hooks are installed and LastExportFile is cleared before the window is created, so nothing
    // the window does at start-up reaches a hook left over from an earlier test.
    void init()
    {
        answers_.clear();
        logsShown_ = 0;
        shownEntries_.clear();
        // Captures this; cleanup removes the hook before the object's state is torn down. The file
        // is read here because the log path is reused by the next import.
        SetLogShower([this](const QString &path, const QStringList &entries) {
            ++logsShown_;
            shownLog_ = QString::fromUtf8(readAll(path));
            shownEntries_ = entries;
        });
        // A process-wide remembered export name; leaving it set would let an export skip the
        // chooser in the next test.
        LastExportFile.clear();
        w_ = std::make_unique<FRMKlanto>();
        source_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Source"));
        mwfix::buildSample(*source_);
        mwfix::show(w(), *source_);
        // The folder name is "x-" followed by the test function's name, e.g. "x-rememberedFile".
        folder_ = testsupport::environment().newFolder(QStringLiteral("x-%1").arg(QTest::currentTestFunction()));
    }

    // Hooks go first because their lambdas capture this or a test's locals; then the window, then
    // the open catalogue, then both catalogue objects.
    void cleanup()
    {
        SetExportFileChooser(nullptr);
        SetLogShower(nullptr);
        w_.reset();
        CloseCatalogus();
        target_.reset();
        source_.reset();
        // A QCOMPARE here fails the test just run if mwfix::takeMissedTexts() returns anything but
        // an empty string.
        QCOMPARE(mwfix::takeMissedTexts(), QString());
    }

    // Round trip from the carriers page: the first import stores every row once with no log, and a
    // second import of the same file stores nothing and logs each carrier and song as present.
    void csvFromCarriersPageImportsWholeAndOnce()
    {
        selectCarriers(w(), {QStringLiteral("CD-001"), QStringLiteral("CD-002"), QStringLiteral("LP-010")});
        // The source rows whose serial, between two '|' separators, is one of the three selected;
        // 14 rows in all for these carriers.
        const QStringList exported = catalogueRows().filter(QRegularExpression(QStringLiteral("\\|(CD-001|CD-002|LP-010)\\|")));
        QCOMPARE(exported.size(), 14);
        const QString file = folder_ + QStringLiteral("/out.csv");
        exportTo(file);
        const QByteArray bytes = readAll(file);
        // The export starts with the UTF-8 byte order mark.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Either performer field is accepted, padded as " Abba " or bare. In both, a title holding
        // a comma is quoted, side and number are padded with a space on each side, and the line
        // ends in CR LF.
        QVERIFY(bytes.contains("\"Money, Money, Money\", Abba , 1 , 2 ,Arrival,CD-002,00:03:05,CD,Kast A,24-12-2001\r\n")
                || bytes.contains("\"Money, Money, Money\",Abba, 1 , 2 ,Arrival,CD-002,00:03:05,CD,Kast A,24-12-2001\r\n"));

        openTarget();
        answers_.clear();
        // The first import into the empty target: no log, message texts 318 and 338, no Log.log
        // left in the working folder, and exactly the exported rows.
        ImportCsv(file);
        QCOMPARE(logsShown_, 0);
        QVERIFY2(messages().contains(GetTaalTekst({318, 338})), qPrintable(messages().join(QLatin1Char('/'))));
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("Log.log"))));
        QCOMPARE(catalogueRows(), exported);

        // The second time: nothing added, every carrier and song in the log.
        answers_.clear();
        // Importing the same file again adds nothing: catalogueRows() still equals exported, and
        // one log is shown.
        ImportCsv(file);
        QCOMPARE(catalogueRows(), exported);
        QCOMPARE(logsShown_, 1);
        // 3 carrier entries plus 14 song entries, one per exported row.
        QCOMPARE(shownEntries_.size(), 3 + 14);
        // The carrier entry is a fixed text, then 14 spaces, the serial "CD-001", 8 spaces and the
        // carrier's title, with no trailing padding.
        QCOMPARE(shownEntries_.at(0),
                 QStringLiteral("SerieNR 2X :  ") + QString(14, QLatin1Char(' ')) + QStringLiteral("CD-001")
                     + QString(8, QLatin1Char(' ')) + QStringLiteral("Abbey Road"));
        // The song entry pads each field to its own width before the next: song, performer, side,
        // number, carrier title and serial.
        QCOMPARE(shownEntries_.at(1), QStringLiteral("2X : ") + QString(9, QLatin1Char(' ')) + QStringLiteral("Come Together")
                                          + QString(1, QLatin1Char(' ')) + QStringLiteral("The Beatles")
                                          + QString(3, QLatin1Char(' ')) + QStringLiteral("1")
                                          + QString(13, QLatin1Char(' ')) + QStringLiteral("1")
                                          + QString(13, QLatin1Char(' ')) + QStringLiteral("Abbey Road")
                                          + QString(4, QLatin1Char(' ')) + QStringLiteral("CD-001"));
        // The log file holds the same entries joined by CR LF, with a final CR LF after the last.
        QCOMPARE(shownLog_, shownEntries_.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        // When the log is shown, the message texts 318 and 338 are not among the messages.
        QVERIFY(!messages().contains(GetTaalTekst({318, 338})));
    }

    // gnumeric writes purchase dates year first (1998/03/05) whatever the
    // settings it read them in: under Dutch settings every carrier keeps
    // its date, and no date is logged as unread.
    void gnumericCsvKeepsPurchaseDates()
    {
        // The fixture is copied into the test folder so that the import works on a file the test
        // owns.
        openTarget();
        const QString file = folder_ + QStringLiteral("/gnumeric.csv");
        QVERIFY(QFile::copy(QStringLiteral(EXCHANGE_FIXTURES "/gnumeric_nl_dates.csv"), file));
        ImportCsv(file);
        // Date log lines carry text 50 (see csvDatesInTheFilesOwnOrder), so no entry containing it
        // means no purchase date was logged.
        QCOMPARE(shownEntries_.filter(GetTaalTekst({50})), QStringList());
        QStringList dates;
        // Reads each carrier's purchase date as the stored double and turns it into an ISO date
        // through dao::dateOf; a null date is shown as "-".
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(
                 QStringLiteral("SELECT \"SerieNR\", \"KoopDatum\" FROM \"CdInfo\" ORDER BY \"SerieNR\""));
             !rs.eof(); rs.moveNext())
            dates << rs.value(0).toString() + QLatin1Char(' ')
                         + (rs.value(1).isNull() ? QStringLiteral("-") : dao::dateOf(rs.value(1).toDouble()).toString(Qt::ISODate));
        // LP-010 has no purchase date; every other carrier's year-first date comes back as the
        // same day.
        QCOMPARE(dates, (QStringList{"CD-001 1998-03-05", "CD-002 2001-12-24", "CD-003 2005-06-07", "CD-LONG 2010-01-02",
                                     "CD-ZERO 1989-11-09", "EDGE-1 2005-12-31", "LP-010 -"}));
    }

    // A file saved by a spreadsheet program under the user's settings: every
    // time and purchase date in their forms is kept, none logged as unread.
    // Each row runs in a child process under its settings.
    void csvInTheUsersRegionalForms_data()
    {
        // Each row supplies the locale to run under, the file's raw bytes and the rows expected
        // afterwards.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("lines");
        // One string per song: serial, side, number, time as HH:mm:ss, purchase date as ISO or
        // "-".
        QTest::addColumn<QStringList>("stored"); // serial, side, number, time, purchase date
        // As LibreOffice saves the program's file with US settings: 12-hour
        // times, month-first dates with a two-digit year.
        QTest::newRow("US English")
            << QStringLiteral("en_US.UTF-8")
            << QByteArray("Come Together,The Beatles,1,1,Abbey Road,US-1,12:04:09 AM,CD,Kast A,06/15/98\r\n"
                          "Something,The Beatles,1,2,Abbey Road,US-1,1:05:00 PM,CD,Kast A,06/15/98\r\n"
                          "Because,The Beatles,1,3,Abbey Road,US-1,11:59:59.7 PM,CD,Kast A,06/15/98\r\n"
                          "Sun King,The Beatles,2,1,Other Road,US-2,12:02 PM,CD,Kast A,15/06/1998\r\n")
            << QStringList{"US-1 1 1 00:04:09 1998-06-15", "US-1 1 2 13:05:00 1998-06-15", "US-1 1 3 23:59:59 1998-06-15",
                           "US-2 2 1 12:02:00 1998-06-15"};
        // As gnumeric saves it with German settings: fractions of a second
        // after a comma; dates with dots and a two-digit year.
        QTest::newRow("German")
            << QStringLiteral("de_DE.UTF-8")
            << QByteArray("Lied,P,1,1,Titel,DE-1,\"02:30:00,333\",CD,Kast,15.06.98\n"
                          "Lied2,P,1,2,Titel,DE-1,23:59:59.7,CD,Kast,15.06.98\n")
            << QStringList{"DE-1 1 1 02:30:00 1998-06-15", "DE-1 1 2 23:59:59 1998-06-15"};
    }

    // The file is imported under the row's locale; afterwards the test demands an empty log and
    // the expected stored values.
    void csvInTheUsersRegionalForms()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, stored);
        // Applied before openTarget, so the target catalogue is created and filled under the row's
        // locale.
        EXCHANGE_UNDER_LOCALE(locale);
        openTarget();
        const QString file = folder_ + QStringLiteral("/regional.csv");
        // Written as raw bytes, so the German row's LF-only line ends and the quoted comma
        // fraction reach the import unchanged.
        writeFile(file, lines);
        ImportCsv(file);
        // Any log entry at all, for a time or a date, fails the row.
        QCOMPARE(shownEntries_, QStringList());
        QStringList got;
        // The join gives every song its carrier's purchase date; ordering by serial, side and
        // number fixes the order of the rows compared.
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(QStringLiteral(
                 "SELECT k.\"SerieNR\", k.\"Zijde\", k.\"NR\", k.\"Tijd\", c.\"KoopDatum\" FROM \"Klanto\" AS k "
                 "JOIN \"CdInfo\" AS c ON c.\"SerieNR\" = k.\"SerieNR\" ORDER BY k.\"SerieNR\", k.\"Zijde\", k.\"NR\""));
             !rs.eof(); rs.moveNext())
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(),
                            dao::timeOf(rs.value(3).toDouble()).toString(QStringLiteral("HH:mm:ss")),
                            rs.value(4).isNull() ? QStringLiteral("-")
                                                 : dao::dateOf(rs.value(4).toDouble()).toString(Qt::ISODate));
        // Worked cases: "12:04:09 AM" is 00:04:09, "1:05:00 PM" is 13:05:00, and "11:59:59.7 PM"
        // is 23:59:59, the fraction not carried into the next day. "15/06/1998" under US settings
        // is 1998-06-15, its first number being over 12.
        QCOMPARE(got, stored);
    }

    // On a month-first desktop a slash date with a four-digit year is read
    // in the order the file shows: a first number over 12 shows day first,
    // a second over 12 month first. A file that shows neither is read day
    // first, the program's own form, with one log line naming the first
    // such date read; one that shows both is read date by date, each that
    // fits both logged. A day-first desktop reads as it always did. The log
    // rows: text (2580 once for the file, 2581 each date, 2154 unreadable),
    // line, text found, date stored (empty: none).
    void csvDatesInTheFilesOwnOrder_data()
    {
        // Each row gives the locale, one date per line, the stored carriers, and the log as
        // "text|line|found|stored" strings.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("dates"); // field 10 of one line each
        QTest::addColumn<QStringList>("stored"); // serial and purchase date of each carrier
        QTest::addColumn<QStringList>("log");
        const QString us = QStringLiteral("en_US.UTF-8");
        // As LibreOffice saves a column formatted MM/DD/YYYY under US settings.
        QTest::newRow("US, a date shows month first")
            << us << QStringList{"06/05/1998", "06/15/1998", "12/01/2005"}
            << QStringList{"S-1 1998-06-05", "S-2 1998-06-15", "S-3 2005-12-01"} << QStringList();
        // 31 is over 12 in the second place, so the whole file reads month first, including the
        // earlier 05/03/1998 lines: 1998-05-03.
        QTest::newRow("US, the date showing the order comes last")
            << us << QStringList{"05/03/1998", "05/03/1998", "12/31/2005"}
            << QStringList{"S-1 1998-05-03", "S-2 1998-05-03", "S-3 2005-12-31"} << QStringList();
        // 15 in the first place makes the file day first, so 05/03/1998 becomes 1998-03-05.
        QTest::newRow("US, a date shows day first")
            << us << QStringList{"05/03/1998", "15/06/1998"} << QStringList{"S-1 1998-03-05", "S-2 1998-06-15"}
            << QStringList();
        // The same day either way, or a two-digit year (the desktop's own
        // short date): no order shown, none to tell.
        QTest::newRow("US, no date shows its order")
            << us << QStringList{"07/07/1998", "05/03/1998", "04/02/2001", "06/15/98"}
            << QStringList{"S-1 1998-07-07", "S-2 1998-03-05", "S-3 2001-02-04", "S-4 1998-06-15"}
            << QStringList{"2580|2|05/03/1998|1998-03-05"};
        QTest::newRow("US, both orders shown")
            << us << QStringList{"15/06/1998", "06/15/1998", "05/03/1998", "07/07/1998", "02/01/2003", "02/30/2003"}
            << QStringList{"S-1 1998-06-15", "S-2 1998-06-15", "S-3 1998-03-05", "S-4 1998-07-07", "S-5 2003-01-02",
                           "S-6 -"}
            << QStringList{"2581|3|05/03/1998|1998-03-05", "2581|5|02/01/2003|2003-01-02", "2154|6|02/30/2003|"};
        // Under Dutch settings 06/15/1998 has no month 15 and is unreadable. A dash date,
        // 05-03-1998, is read day first as 1998-03-05.
        QTest::newRow("Dutch, day first as always")
            << QStringLiteral("nl_NL.UTF-8") << QStringList{"06/05/1998", "06/15/1998", "05-03-1998"}
            << QStringList{"S-1 1998-05-06", "S-2 -", "S-3 1998-03-05"} << QStringList{"2154|2|06/15/1998|"};
    }

    // Builds one carrier per date, imports the file under the row's locale, and compares both the
    // log entries and the stored purchase dates.
    void csvDatesInTheFilesOwnOrder()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, log);
        EXCHANGE_UNDER_LOCALE(locale);
        openTarget();
        // One carrier a line.
        QByteArray lines;
        // Carrier S-n gets the n-th date in field 10; everything else on the line is the same.
        for (int i = 0; i < dates.size(); ++i)
            lines += QStringLiteral("Song,Perf,1,1,Title,S-%1,00:03:05,CD,Kast A,%2\r\n").arg(i + 1).arg(dates.at(i)).toUtf8();
        const QString file = folder_ + QStringLiteral("/dates.csv");
        writeFile(file, lines);
        ImportCsv(file);
        QStringList expected;
        // Worked example: "2580|2|05/03/1998|1998-03-05" becomes texts 2580 and 2582,
        // NumberForm(2), text 50, ": 05/03/1998 → 1998-03-05". A 2154 entry leaves out 2582, and
        // an empty stored part becomes text 2155.
        for (const QString &entry : log) {
            const QStringList p = entry.split(QLatin1Char('|'));
            const int text = p.at(0).toInt();
            expected << (text == 2154 ? GetTaalTekst({text}) : GetTaalTekst({text, 2582})) + NumberForm(p.at(1).toInt())
                            + GetTaalTekst({50}) + QStringLiteral(": ") + p.at(2) + QStringLiteral(" \u2192 ")
                            + (p.at(3).isEmpty() ? GetTaalTekst({2155}) : p.at(3));
        }
        // The comparison is of whole lists, so the entries' order and count must match as well as
        // their text.
        QCOMPARE(shownEntries_, expected);
        QStringList got;
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(
                 QStringLiteral("SELECT \"SerieNR\", \"KoopDatum\" FROM \"CdInfo\" ORDER BY \"SerieNR\""));
             !rs.eof(); rs.moveNext())
            got << rs.value(0).toString() + QLatin1Char(' ')
                       + (rs.value(1).isNull() ? QStringLiteral("-") : dao::dateOf(rs.value(1).toDouble()).toString(Qt::ISODate));
        QCOMPARE(got, stored);
    }

    // A file saved with semicolons (LibreOffice's CSV under settings whose
    // list separator is one) would have every line refused for a field
    // missing: it is refused whole with the reason, nothing stored, no log.
    void csvOfAnotherSeparatorIsRefusedWhole_data()
    {
        // Each row gives the whole file and the language text that names its separator in the
        // refusal.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("separatorText");
        // A header line and two data lines, separated by semicolons throughout.
        const QByteArray lo("Lied;Uitvoerder;Zijde;Nr.;Titel;Serienummer;Tijd;Soort;Plaats;Aankoopdatum\r\n"
                            "Come Together;The Beatles;1;1;Abbey Road;CD-001;00:04:19;CD;Kast A;01-09-1969\r\n"
                            "\"Money, Money, Money\";Abba;1;2;Arrival;CD-002;00:03:05;CD;Kast A;24-12-2001\r\n");
        QTest::newRow("semicolons") << lo << 2421;
        // The same bytes with every semicolon turned into a tab.
        QTest::newRow("tabs") << QByteArray(lo).replace(';', '\t') << 2422;
    }

    void csvOfAnotherSeparatorIsRefusedWhole()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, separatorText);
        openTarget();
        const QString file = folder_ + QStringLiteral("/semicolons.csv");
        writeFile(file, lines);
        answers_.clear();
        ImportCsv(file);
        // Exactly one message: texts 2420, the separator's text and 2423, then a line break and
        // the file's path.
        QCOMPARE(messages(), QStringList{GetTaalTekst({2420, separatorText, 2423}) + QLatin1Char('\n') + file});
        QCOMPARE(logsShown_, 0);
        // Refused before reading rows: no log shown, no Log.log written, and nothing stored.
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("Log.log"))));
        QCOMPARE(catalogueRows(), QStringList());
        // The file itself is left byte for byte as it was.
        QCOMPARE(readAll(file), lines);
    }

    // A character that cannot be read (a UTF-16 surrogate without its pair,
    // or U+FFFD that marks one lost before) is not stored as another: its
    // line is refused and logged, the file's other lines stored.
    void csvUnreadableCharacterIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A line that must still be stored; its date field is empty.
        const QString good = QStringLiteral("Goed,P,1,1,Titel,OK-1,00:03:05,CD,Kast,\r\n");
        // Builds a line whose song title is "Lied " followed by the given UTF-16 code unit; its
        // serial is BAD-1.
        const auto line = [](char16_t unit) {
            return QStringLiteral("Lied ") + QChar(unit) + QStringLiteral(",P,1,1,Titel,BAD-1,00:03:05,CD,Kast,\r\n");
        };
        // The high surrogate 0xD83C with no low one after it, in a little-endian UTF-16 file with
        // its mark.
        QTest::newRow("UTF-16 LE, a high surrogate alone")
            << QByteArray(kUtf16LeBom) + QStringEncoder(QStringEncoder::Utf16LE).encode(line(0xD83C) + good);
        // The low surrogate 0xDFB8 with no high one before it, big-endian.
        QTest::newRow("UTF-16 BE, a low surrogate alone")
            << QByteArray(kUtf16BeBom) + QStringEncoder(QStringEncoder::Utf16BE).encode(line(0xDFB8) + good);
        // U+FFFD itself, encoded in UTF-8.
        QTest::newRow("UTF-8, a sign of one lost before") << (line(0xFFFD) + good).toUtf8();
    }

    // Whatever the encoding, one log entry with text 2606 shows the refused line with U+FFFD in
    // place of the character, and only the good line is stored.
    void csvUnreadableCharacterIsRefused()
    {
        QFETCH(QByteArray, bytes);
        openTarget();
        const QString file = folder_ + QStringLiteral("/unreadable.csv");
        writeFile(file, bytes);
        ImportCsv(file);
        QCOMPARE(shownEntries_.size(), 1);
        QVERIFY2(shownEntries_.first().startsWith(GetTaalTekst({2606})), qPrintable(shownEntries_.first()));
        QVERIFY(shownEntries_.first().contains(QStringLiteral("Lied \uFFFD,P")));
        const QStringList rows = catalogueRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows.first().startsWith(QStringLiteral("Goed|P|")), qPrintable(rows.first()));
    }

    void songsPageLineImportsLikeCarriersPageLine()
    {
        // Fills the songs list with CD-002 and selects every row on page 0, the songs page.
        w().VulPlaatLijst(QStringLiteral("CD-002"));
        w().SelectCurrentTitel();
        w().Tab->setCurrentIndex(0);
        w().Plaat->clearSelection();
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, true);
        const QString songs = folder_ + QStringLiteral("/songs.csv");
        exportTo(songs);
        // An export from the songs page ends with one more empty field after the purchase date
        // than the carriers page's line.
        QVERIFY(readAll(songs).endsWith(",24-12-2001,\r\n"));
        selectCarriers(w(), {QStringLiteral("CD-002")});
        const QString carriers = folder_ + QStringLiteral("/carriers.csv");
        exportTo(carriers);
        QVERIFY(readAll(carriers).endsWith(",24-12-2001\r\n"));
        // The source rows of CD-002; both files must import to exactly these.
        const QStringList expected = catalogueRows().filter(QStringLiteral("|CD-002|"));

        openTarget();
        // The songs-page file goes in first; the carriers-page file then finds every row present.
        ImportCsv(songs);
        QCOMPARE(catalogueRows(), expected);
        answers_.clear();
        ImportCsv(carriers);
        QCOMPARE(catalogueRows(), expected);
        // One entry for the carrier plus one per song of CD-002: 1 + 3 entries.
        QCOMPARE(shownEntries_.size(), 1 + 3);
    }

    // Two exports into one workbook, one from each page, then an import of it and a second import
    // that finds everything present.
    void workbookFromBothPagesRoundTrips()
    {
        const QString file = folder_ + QStringLiteral("/out.xlsx");
        // Songs page first: creates the workbook with its header.
        w().VulPlaatLijst(QStringLiteral("CD-001"));
        w().SelectCurrentTitel();
        w().Tab->setCurrentIndex(0);
        for (int r = 0; r < w().Plaat->rowCount(); ++r)
            w().Plaat->setRowSelected(r, true);
        exportTo(file);
        // Then the carriers page into the same file, the remembered name.
        selectCarriers(w(), {QStringLiteral("LP-010"), QStringLiteral("CD-ZERO"), QStringLiteral("MC-7")});
        SetExportFileChooser([] { return QStringLiteral("never asked"); });
        // With 1 the remembered name is used: the chooser would return "never asked", and
        // LastExportFile still being file shows it was not called.
        ExportSelection(1);
        QCOMPARE(LastExportFile, file);

        const auto sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        // Row 0 holds the header, whose first cell is text 300.
        QCOMPARE(sheet->cell(0, 0).text, GetTaalTekst({300}));
        // 13 rows below the header. The import of the file matches only the rows of CD-001, LP-010
        // and CD-ZERO, so MC-7 contributes none.
        QCOMPARE(sheet->lastRow(), 4 + 7 + 2);
        for (int row = 1; row <= sheet->lastRow(); ++row) {
            // Below the header every side is a number cell, and no row repeats the header, so the
            // second export added no header of its own.
            QCOMPARE(sheet->cell(row, 2).kind, SheetCell::Number);
            QVERIFY(sheet->cell(row, 0).text != GetTaalTekst({300}));
        }
        // Columns 6 and 9, time and purchase date, are written as date-time cells rather than
        // text.
        QCOMPARE(sheet->cell(1, 6).kind, SheetCell::DateTime);
        QCOMPARE(sheet->cell(1, 9).kind, SheetCell::DateTime);

        QStringList expected = catalogueRows().filter(QRegularExpression(QStringLiteral("\\|(CD-001|LP-010|CD-ZERO)\\|")));
        openTarget();
        ImportXls(file);
        QCOMPARE(logsShown_, 0);
        QStringList got = catalogueRows();
        QCOMPARE(got, expected);
        answers_.clear();
        ImportXls(file);
        QCOMPARE(catalogueRows(), expected);
        // The second import logs 13 entries, one per row; the first names row 2 between texts 158
        // and 160.
        QCOMPARE(shownEntries_.size(), 13);
        QCOMPARE(shownEntries_.first(), GetTaalTekst({158}) + QStringLiteral(" 2  ") + GetTaalTekst({160}));
    }

    void otherWritersWorkbooksImport()
    {
        openTarget();
        const QString dir = QStringLiteral(EXCHANGE_FIXTURES);
        // An .xls workbook from another writer; the padded side and number come from
        // catalogueRows()'s format.
        ImportXls(dir + QStringLiteral("/sample.xls"));
        QCOMPARE(logsShown_, 0);
        const QStringList rows = catalogueRows();
        QCOMPARE(rows, (QStringList{"Inline song|Perf, one| 1 | 1 |Inline title|INL-1|00:03:05|Tape|Shelf 9|05-03-1998",
                                    "Second|Perf two| 1 | 2 |Inline title|INL-1|00:00:00|Tape|Shelf 9|05-03-1998"}));
        // The same rows from the other two forms: all present, nothing added.
        for (const char *name : {"/inline.xlsx", "/sample.ods"}) {
            shownEntries_.clear();
            ImportXls(dir + QLatin1String(name));
            QCOMPARE(catalogueRows(), rows);
            QCOMPARE(shownEntries_, (QStringList{WorkbookSongPresentEntry(2), WorkbookSongPresentEntry(3)}));
        }
    }

    void workbookChecksGapsAndRejections()
    {
        // Row 2 fine, row 3 a number in A and text in C, row 4 empty, row 5
        // below the gap fine, row 6 a 31-character serial number.
        SheetContent s;
        const QStringList header{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        ExportRegel r;
        r.Lied = QStringLiteral("Gap song");
        r.Uitvoerder = QStringLiteral("P");
        r.Zijde = 1;
        r.NR = 1;
        r.Titel = QStringLiteral("T");
        r.SerieNR = QStringLiteral("G-1");
        r.TypeText = QStringLiteral("cd");
        r.PlaatsText = QStringLiteral("Nieuw");
        ExportRegel below = r;
        below.NR = 2;
        below.Lied = QStringLiteral("Below the gap");
        ExportRegel longSerie = r;
        longSerie.SerieNR = QString(31, QLatin1Char('L'));
        // The header at row 0 and two copies of r below it.
        AppendExchangeRows(s, header, {r, r});
        // Row 2 gets a number where the song title goes and text where the side goes, so this row
        // must be refused.
        s.set(2, 0, SheetCell::ofNumber(1999));
        s.set(2, 2, SheetCell::ofText(QStringLiteral("one")));
        s.set(4, 0, SheetCell::ofText(QStringLiteral("x")));
        s.cells.erase({4, 0});
        AppendExchangeRows(s, header, {below, longSerie});
        // The sheet's last row is checked before writing, so the layout the import sees is the one
        // the log entries below refer to.
        QCOMPARE(s.lastRow(), 4);
        const QString file = folder_ + QStringLiteral("/gap.xlsx");
        QVERIFY(WriteXlsx(file, s));

        openTarget();
        ImportXls(file);
        // Text 156 names sheet row 3, the row with wrong kinds of cell, and text 836 names row 5;
        // nothing else is logged.
        QCOMPARE(shownEntries_,
                 (QStringList{GetTaalTekst({156}) + QStringLiteral(" 3  3 "), GetTaalTekst({836}) + QStringLiteral(" 5 ")}));
        // Two rows stored: the first copy of r and the row below the gap.
        QCOMPARE(catalogueRows().size(), 2);
        // "cd" is the default type "CD": no second type.
        QCOMPARE(OpenCatalogusDB().openRecordset(QStringLiteral("SELECT count(*) FROM \"Types\"")).value(0).toInt(), 1);
    }

    // The log's entry for each refused row takes its text from the language
    // file once, not once a row: a sheet of a million such rows took most
    // of a minute asking it.
    void refusedRowsLookUpTheirTextOnce()
    {
        // Wraps the real text source, counting each number asked before passing the request on
        // unchanged.
        struct CountingSource : TextSource {
            std::shared_ptr<TextSource> real;
            QHash<int, int> asked;
            std::optional<QString> text(int number, int language) override
            {
                ++asked[number];
                return real->text(number, language);
            }
        };
        SheetContent s;
        const int rows = 300;
        // Rows 1 to 300 with no header at row 0; each holds a fraction in the title column and 1
        // in the side column, so every row is refused.
        for (int row = 1; row <= rows; ++row) {
            // A fraction such as 1.57 cannot be taken as a whole number either.
            s.set(row, 0, SheetCell::ofNumber(row + 0.57)); // a number where the song's title goes
            s.set(row, 2, SheetCell::ofNumber(1));
        }
        const QString file = folder_ + QStringLiteral("/refused.xlsx");
        QVERIFY(WriteXlsx(file, s));
        openTarget();
        const auto counting = std::make_shared<CountingSource>();
        counting->real = textSource();
        setTextSource(counting);
        // QCOMPARE returns from the test on failure, so the guard is what puts the real source
        // back in that case too.
        const auto restore = qScopeGuard([&] { setTextSource(counting->real); });
        ImportXls(file);
        // One entry besides the 300 refused rows; the last names sheet row 301, the 1-based number
        // of index 300.
        QCOMPARE(shownEntries_.size(), 1 + rows);
        // Text 156 is asked for exactly once, however many rows it is written into.
        QCOMPARE(counting->asked.value(156), 1);
        QVERIFY(shownEntries_.last().startsWith(GetTaalTekst({156}) + QStringLiteral(" %1 ").arg(rows + 1)));
    }

    void csvTypesPlacesAndRejections()
    {
        openTarget();
        const QString file = folder_ + QStringLiteral("/in.csv");
        writeFile(file, QByteArray("Song,P,1,1,T,a-1,,cd,Kast,\n"
                                   "Song,P,1,2,T,A-1,3:45,Lp,Kast,\n"
                                   "Song,P,1,1,T2,B-1,,Mc,Zolder,05-03-1998\n"
                                   "\n"
                                   "Song,P,1,1,T,")
                       + QByteArray(31, 'S') + QByteArray(",,cd,Kast,\n"
                                                          "No serial,P,1,1,T,,,cd,Kast,\n"
                                                          "Caf\xE9,P,1,3,T,A-1,,LP,Kast,\n"
                                                          "\"open,P,1,3,T,A-1,,LP,Kast,"));
        ImportCsv(file);
        QCOMPARE(shownEntries_,
                 (QStringList{GetTaalTekst({77}),
                              GetTaalTekst({835}) + QStringLiteral("Song,P,1,1,T,") + QString(31, QLatin1Char('S'))
                                  + QStringLiteral(",,cd,Kast,"),
                              GetTaalTekst({77}) + QStringLiteral("No serial,P,1,1,T,,,cd,Kast,"),
                              // A-1 again after B-1: a new run of its lines.
                              CarrierPresentEntry(QStringLiteral("A-1"), QStringLiteral("T")),
                              // A quote never closed: the line alone, with its number.
                              GetTaalTekst({2152}) + QStringLiteral(" 8 \"open,P,1,3,T,A-1,,LP,Kast,")}));
        dao::Recordset types = OpenCatalogusDB().openRecordset(
            QStringLiteral("SELECT \"TypeNR\", \"TypeText\" FROM \"Types\" ORDER BY \"TypeNR\""));
        QStringList typeRows;
        for (; !types.eof(); types.moveNext())
            typeRows << types.value(0).toString() + QLatin1Char(' ') + types.value(1).toString();
        // The types are numbered in the order they appear after the default CD: "Lp" and "LP"
        // become one type LP, and "Mc" becomes MC.
        QCOMPARE(typeRows, (QStringList{"0 CD", "1 LP", "2 MC"}));
        const QStringList rows = catalogueRows();
        QCOMPARE(rows.size(), 4);
        // "a-1" is stored as A-1, and A-1 keeps type CD although later lines name LP. An empty
        // time is 00:00:00.
        QCOMPARE(rows.at(0), QStringLiteral("Song|P| 1 | 1 |T|A-1|00:00:00|CD|Kast|"));
        // "3:45" is read as hours and minutes: 03:45:00.
        QCOMPARE(rows.at(1), QStringLiteral("Song|P| 1 | 2 |T|A-1|03:45:00|CD|Kast|"));
        // The byte 0xE9 is read as é. The song is added to A-1 even though the carrier was logged
        // as present.
        QCOMPARE(rows.at(2), QStringLiteral("Café|P| 1 | 3 |T|A-1|00:00:00|CD|Kast|"));
        QCOMPARE(rows.at(3), QStringLiteral("Song|P| 1 | 1 |T2|B-1|00:00:00|MC|Zolder|05-03-1998"));
    }

    // The engine failing on one row of a batch: the batch is undone and stored
    // again row by row, so the log names exactly that row, every other row is
    // stored once, and a type the undone part had added comes back.
    void engineFailureInABatch_data()
    {
        // The same four rows are written either as a CSV file or as a workbook.
        QTest::addColumn<bool>("workbook");
        QTest::newRow("comma-separated") << false;
        QTest::newRow("workbook") << true;
    }

    void engineFailureInABatch()
    {
        QFETCH(bool, workbook);
        openTarget();
        dao::Database &db = OpenCatalogusDB();
        // The trigger aborts any insert of a song titled 'Boom' with the message 'disk trouble',
        // standing in for a failing engine.
        db.execute(QStringLiteral("CREATE TRIGGER boom BEFORE INSERT ON \"Klanto\" WHEN NEW.\"Lied\" = 'Boom' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
        // N-1's three songs bring a new type "Nieuw"; N-2 is an ordinary CD in another place.
        const QList<QStringList> lines{
            {"Een", "P", "1", "1", "T", "N-1", "", "Nieuw", "Kast", ""},
            {"Boom", "P", "1", "2", "T", "N-1", "", "Nieuw", "Kast", ""},
            {"Drie", "P", "1", "3", "T", "N-1", "", "Nieuw", "Kast", ""},
            {"Vier", "Q", "1", "1", "U", "N-2", "", "CD", "Zolder", ""},
        };
        QString file;
        QString failing;
        if (workbook) {
            QList<ExportRegel> rows;
            for (const QStringList &l : lines) {
                ExportRegel r;
                r.Lied = l.at(0);
                r.Uitvoerder = l.at(1);
                r.Zijde = l.at(2).toInt();
                r.NR = l.at(3).toInt();
                r.Titel = l.at(4);
                r.SerieNR = l.at(5);
                r.TypeText = l.at(7);
                r.PlaatsText = l.at(8);
                rows << r;
            }
            SheetContent sheet;
            AppendExchangeRows(sheet, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, rows);
            file = folder_ + QStringLiteral("/boom.xlsx");
            QVERIFY(WriteXlsx(file, sheet));
            // The header takes sheet row 1, so Boom, the second data row, is row 3.
            failing = NumberForm(3); // below the header
        } else {
            QByteArray text;
            for (const QStringList &l : lines)
                text += l.join(QLatin1Char(',')).toUtf8() + "\r\n";
            file = folder_ + QStringLiteral("/boom.csv");
            writeFile(file, text);
            // For a CSV file the log names the failing line by its text, not its number.
            failing = lines.at(1).join(QLatin1Char(','));
        }
        if (workbook)
            ImportXls(file);
        else
            ImportCsv(file);

        // The row not stored is named with the reason.
        QCOMPARE(shownEntries_, QStringList{GetTaalTekst({kTextNotStoredReason}) + QStringLiteral(" [disk trouble] ") + failing});
        QStringList stored;
        // Ordered by rowid, so the order of storing is compared as well as the content.
        for (dao::Recordset rs = db.openRecordset(QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" ORDER BY rowid"));
             !rs.eof(); rs.moveNext())
            stored << rs.value(0).toString();
        QCOMPARE(stored, (QStringList{"Een", "Drie", "Vier"}));
        const auto count = [&](const char *sql) { return db.openRecordset(QString::fromLatin1(sql)).value(0).toInt(); };
        // "Nieuw" exists exactly once, although the batch that first added it was undone.
        QCOMPARE(count("SELECT count(*) FROM \"Types\" WHERE \"TypeText\" = 'Nieuw'"), 1);
        QCOMPARE(count("SELECT count(*) FROM \"CdInfo\""), 2);
        QCOMPARE(count("SELECT count(*) FROM \"Plaatsen\" WHERE \"PlaatsText\" IN ('Kast', 'Zolder')"), 2);
        // N-1 is linked to the "Nieuw" type that came back, not to another type.
        QCOMPARE(count("SELECT count(*) FROM \"CdInfo\" AS c JOIN \"Types\" AS t ON t.\"TypeNR\" = c.\"TypeNR\" "
                       "WHERE c.\"SerieNR\" = 'N-1' AND t.\"TypeText\" = 'Nieuw'"),
                 1);
        // No transaction is left open after the undo and the row-by-row retry.
        QCOMPARE(db.transactionDepth(), 0);
    }

    void appendAfterUnterminatedLine()
    {
        const QString file = folder_ + QStringLiteral("/old.csv");
        // The old file's last line has no line end.
        writeFile(file, QByteArray("Old,P, 1 , 1 ,T,OLD-1,,CD,Kast,"));
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        exportTo(file);
        const QByteArray bytes = readAll(file);
        // The export puts CR LF after the old line before its own first line, so the two never run
        // together.
        QVERIFY(bytes.startsWith("Old,P, 1 , 1 ,T,OLD-1,,CD,Kast,\r\nQuiet,Nobody, 1 , 1 ,Silence,CD-ZERO,00:00:00,CD,Zolder,09-11-1989\r\n"));
        const QStringList expected = catalogueRows().filter(QStringLiteral("|CD-ZERO|"));
        openTarget();
        ImportCsv(file);
        QCOMPARE(catalogueRows().filter(QStringLiteral("|CD-ZERO|")), expected);
        // The old line's row plus CD-ZERO's two rows.
        QCOMPARE(catalogueRows().size(), 3);
    }

    void dispatchByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("text");
        // Mixed case and dots before the extension still make a CSV file.
        QTest::newRow("mixed-case csv") << "List.2004.cSv" << 0;
        QTest::newRow("xls is not written") << "a.b.xls" << 831;
        QTest::newRow("ods is not written") << "sheet.ODS" << 831;
        QTest::newRow("catalogue") << "OLD.KLT" << 0;
        // A dot in a folder's name is not an extension: this refusal uses text 106, the same as
        // for a .txt name.
        QTest::newRow("dot in a folder only") << "dir.d/plain" << 106;
    }

    void dispatchByExtension()
    {
        QFETCH(QString, name);
        QFETCH(int, text);
        // The folder must exist, so that the name alone decides whether the export is refused.
        QDir(folder_).mkpath(QStringLiteral("dir.d"));
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        answers_.clear();
        exportTo(folder_ + QLatin1Char('/') + name);
        if (text == 0) {
            QCOMPARE(messages(), QStringList());
            QVERIFY(QFile::exists(folder_ + QLatin1Char('/') + name));
        } else {
            QCOMPARE(messages(), QStringList{GetTaalTekst({text})});
            QVERIFY(!QFile::exists(folder_ + QLatin1Char('/') + name));
        }
        // A name that was written to stays remembered; one that failed does
        // not, or every later export would fail without a dialog.
        QCOMPARE(LastExportFile, text == 0 ? folder_ + QLatin1Char('/') + name : QString());
    }

    // A failed name leaves nothing remembered: the next export asks again.
    // An export into the remembered file says which file it added to; the
    // exports of one run (the search's, one per result) say it once.
    void rememberedFile()
    {
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        QStringList offered{folder_ + QStringLiteral("/Tweede.txt"), folder_ + QStringLiteral("/Tweede.csv")};
        int asked = 0;
        // The first call offers a .txt name, which is refused; the second offers a .csv name.
        SetExportFileChooser([&] { return offered.at(asked++); });
        answers_.clear();
        // With nothing remembered, keepName 1 still asks the chooser.
        ExportSelection(1);
        QCOMPARE(messages(), QStringList{GetTaalTekst({106})});
        QCOMPARE(LastExportFile, QString());
        ExportSelection(1);
        QCOMPARE(asked, 2);
        QCOMPARE(LastExportFile, offered.at(1));
        // Only the text 106 from the refused try: a file just chosen gets no message saying it was
        // added to.
        QCOMPARE(messages(), QStringList{GetTaalTekst({106})}); // a file chosen now needs no word

        // The message for adding to the remembered file: text 2150, a space and the path in native
        // separators.
        const QString added = GetTaalTekst({2150}) + QLatin1Char(' ') + QDir::toNativeSeparators(offered.at(1));
        answers_.clear();
        ExportSelection(1);
        QCOMPARE(messages(), QStringList{added});
        answers_.clear();
        {
            // Within the run's scope its three exports show nothing; its single message comes when
            // the run ends.
            ExportRun run;
            for (int i = 0; i < 3; ++i)
                ExportSelection(1);
            QCOMPARE(messages(), QStringList());
        }
        QCOMPARE(messages(), QStringList{added});
        // Five exports succeeded (one chosen, one plain, three in the run), each writing CD-ZERO's
        // two rows: 10 occurrences.
        QCOMPARE(QString::fromUtf8(readAll(offered.at(1))).count(QStringLiteral("CD-ZERO")), 5 * 2);

        // A run that had to ask: the file was just chosen, nothing to say.
        LastExportFile.clear();
        offered << folder_ + QStringLiteral("/Derde.csv");
        answers_.clear();
        {
            // With no remembered name, the run's first export asks, giving the third chooser call,
            // and the next two reuse that answer silently.
            ExportRun run;
            for (int i = 0; i < 3; ++i)
                ExportSelection(1);
        }
        QCOMPARE(asked, 3);
        QCOMPARE(messages(), QStringList());
        // Three exports of two rows each: 6 occurrences in Derde.csv.
        QCOMPARE(QString::fromUtf8(readAll(offered.at(2))).count(QStringLiteral("CD-ZERO")), 3 * 2);
    }

    void menuEntriesExport()
    {
        InstallExchange(w());
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        int asked = 0;
        const QString file = folder_ + QStringLiteral("/menu.csv");
        // Counts chooser calls, so the test can tell which menu entries ask.
        SetExportFileChooser([&] {
            ++asked;
            return file;
        });
        // The popup's entry before any choice asks, as the first entry does.
        w().Export2->trigger();
        QCOMPARE(asked, 1);
        w().Export[1]->trigger();
        QCOMPARE(asked, 1);
        w().Export[0]->trigger();
        QCOMPARE(asked, 2);
        // Three exports of CD-ZERO's two rows.
        QCOMPARE(QString::fromUtf8(readAll(file)).count(QStringLiteral("CD-ZERO")), 6);
        // A cancelled dialog exports nothing.
        SetExportFileChooser([] { return QString(); });
        // An empty answer, as from a cancelled dialog, writes nothing and also clears the
        // remembered name.
        w().Export[0]->trigger();
        QCOMPARE(LastExportFile, QString());
        QCOMPARE(QString::fromUtf8(readAll(file)).count(QStringLiteral("CD-ZERO")), 6);
    }

    void workbookInAnotherLayoutIsRefused()
    {
        const QString file = folder_ + QStringLiteral("/other.xlsx");
        SheetContent s;
        // A cell in A1 and another far to the right in row 3 match no exchange layout.
        s.set(0, 0, SheetCell::ofText(QStringLiteral("Budget")));
        s.set(3, 12, SheetCell::ofNumber(12.5));
        QVERIFY(WriteXlsx(file, s));
        const QByteArray before = readAll(file);
        selectCarriers(w(), {QStringLiteral("CD-001")});
        answers_.clear();
        exportTo(file);
        // One message, text 830 and the path, and the workbook is unchanged byte for byte.
        QCOMPARE(messages(), QStringList{GetTaalTekst({830}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), before);
        // A text file under a workbook's name is not rewritten either.
        const QString text = folder_ + QStringLiteral("/text.xlsx");
        // Text bytes under an .xlsx name are left as they were.
        writeFile(text, "Lied,Uitvoerder\r\n");
        exportTo(text);
        QCOMPARE(readAll(text), QByteArray("Lied,Uitvoerder\r\n"));
    }

    void workbookRowCap()
    {
        // The limit is reset right after the export, before any check can return early and leave
        // it set for later tests.
        SetWorkbookRowLimit(5);
        const QString file = folder_ + QStringLiteral("/cap.xlsx");
        selectCarriers(w(), {QStringLiteral("CD-001"), QStringLiteral("CD-002")});
        answers_.clear();
        exportTo(file);
        SetWorkbookRowLimit(0);
        QCOMPARE(messages(), QStringList{GetTaalTekst({113})});
        const auto sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        // The header plus four songs fill the five rows; the fifth row holds "Here Comes the Sun".
        QCOMPARE(sheet->lastRow(), 4);
        QCOMPARE(sheet->cell(4, 0).text, QStringLiteral("Here Comes the Sun"));
    }

    // The export reads a workbook as the import does: one the import takes
    // is never refused as too much text. One whose rows reach the limit is
    // told full and left as it was; below it, the rows fill what is left.
    void largeWorkbookTakesRowsUpToTheLimit_data()
    {
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<int>("added");
        QTest::newRow("rows reach the limit") << 3001 << 0;
        QTest::newRow("room for one row") << 3002 << 1;
    }
    void largeWorkbookTakesRowsUpToTheLimit()
    {
        QFETCH(int, rowLimit);
        QFETCH(int, added);
        const QString file = folder_ + QStringLiteral("/large.xlsx");
        SheetContent s;
        QList<ExportRegel> rows;
        // 3000 rows on 15 carriers, LP-0 to LP-14, each with songs 1 to 200: row 450 is song 51 on
        // LP-2.
        for (int i = 0; i < 3000; ++i) {
            ExportRegel r;
            r.Lied = QStringLiteral("Song %1").arg(i);
            r.Uitvoerder = QStringLiteral("Performer");
            r.Zijde = 1;
            r.NR = i % 200 + 1;
            r.Titel = QStringLiteral("Album %1").arg(i / 200);
            r.SerieNR = QStringLiteral("LP-%1").arg(i / 200);
            r.TypeText = QStringLiteral("LP");
            r.PlaatsText = QStringLiteral("Kast");
            rows << r;
        }
        QStringList header;
        for (int n : kExchangeHeader)
            header << GetTaalTekst({n});
        AppendExchangeRows(s, header, rows);
        QVERIFY(WriteXlsx(file, s));
        const QByteArray before = readAll(file);
        // Low enough that the sheet held cell by cell would pass it.
        SetMaxSheetTextBytes(2 << 20);
        SetWorkbookRowLimit(rowLimit);
        // Both limits return to 0 even when a check returns early.
        const auto restore = qScopeGuard([] {
            SetMaxSheetTextBytes(0);
            SetWorkbookRowLimit(0);
        });
        // Checked under the same limits as the export, so this workbook is one the import takes.
        QVERIFY(ReadWorkbookRows(file)); // the import takes it
        selectCarriers(w(), {QStringLiteral("CD-001")});
        answers_.clear();
        exportTo(file);
        // Text 113 both when the sheet is full and when only part of the selection fits.
        QCOMPARE(messages(), QStringList{GetTaalTekst({113})});
        if (added == 0) {
            // The header and 3000 rows already reach a limit of 3001, so the file must be
            // unchanged.
            QCOMPARE(readAll(file), before);
        } else {
            const std::optional<SheetRows> after = ReadWorkbookRows(file);
            QVERIFY(after);
            // With a limit of 3002 one row fits: 3002 rows, the last at index 3001 holding
            // CD-001's first song.
            QCOMPARE(after->size(), 3001 + added);
            QCOMPARE(after->row(after->size() - 1), 3000 + added);
            QCOMPARE(after->cells(after->size() - 1).at(0).text, QStringLiteral("Come Together"));
        }
    }

    // Whatever a CSV line holds, no part of a refused record is stored as
    // a song of its own; the log names each line refused with its number.
    void csvNeverStoresAFragment_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("stored"); // titles, by number
        QTest::addColumn<QList<int>>("refused"); // text, line; text, line...
        // A row template whose %1 is replaced by the song's number.
        const QByteArray row = ",P,1,%1,T,S-1,,CD,Kast,\r\n";
        const auto line = [&](const char *title, int nr) { return QByteArray(title) + QByteArray(row).replace("%1", QByteArray::number(nr)); };
        // The quoted LF becomes a space in the stored title, and the eleventh column is ignored.
        QTest::newRow("a quoted line break and an extra column")
            << QByteArray("\"Twee\nregels\",Perf,1,1,T,S-1,,CD,Kast,,Van de B-kant\r\n") + line("Drie", 2)
            << QStringList{"Twee regels", "Drie"} << QList<int>{};
        QTest::newRow("lines inside a refused record's quote")
            << QByteArray("\"Twee\nregels\",Perf,1,1,T,,,CD,Kast,\r\n") + line("Drie", 2)
            << QStringList{"Drie"} << QList<int>{2320, 1, 2240, 2};
        QTest::newRow("a refused record over three lines")
            << QByteArray("\"Een\nTwee\r\nDrie\",P,1,1,T,S-1,,,Kast,\r\n") + line("Vier", 4)
            << QStringList{"Vier"} << QList<int>{2320, 1, 2240, 2, 2240, 3};
        QTest::newRow("a record over lines with a CR alone after its quote")
            << QByteArray("\"Een\nTwee\",P,1,1,T,S-1,x\ry,CD,Kast,\r\n") + line("Drie", 3)
            << QStringList{"Drie"} << QList<int>{2241, 1, 2240, 2};
        // Holds a character outside the Basic Multilingual Plane and a quoted comma, both of which
        // must come back unchanged.
        const QString utf16Text = QStringLiteral("Café,P,1,1,T,S-1,,CD,Kast,\r\n\"Zoë \U0001F3B8, live\",P,1,2,T,S-1,,CD,Kast,\r\n");
        QTest::newRow("UTF-16, little-endian, with its mark")
            << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(utf16Text)
            << QStringList{"Café", "Zoë \U0001F3B8, live"} << QList<int>{};
        QTest::newRow("UTF-16, big-endian, with its mark")
            << QByteArray("\xFE\xFF") + QStringEncoder(QStringEncoder::Utf16BE).encode(utf16Text)
            << QStringList{"Café", "Zoë \U0001F3B8, live"} << QList<int>{};
        QTest::newRow("a stray quote closed by an inch mark further on")
            << QByteArray("\"Open,P,1,1,T,S-1,,CD,Kast,\r\n") + line("Twee", 2) + line("12\" single", 3)
            << QStringList{"Twee", "12\" single"} << QList<int>{2152, 1};
        QTest::newRow("a CR alone inside a line of a CR LF file")
            << QByteArray("a\rb,P,1,1,T,S-1,,CD,Kast,\r\n") + line("x", 2) << QStringList{"x"} << QList<int>{2241, 1};
        QTest::newRow("a CR alone inside a quoted field") << QByteArray("\"a\rb\",P,1,1,T,S-1,,CD,Kast,\r\n")
                                                          << QStringList{"a b"} << QList<int>{};
        QTest::newRow("CR line ends throughout")
            << QByteArray("Een,P,1,1,T,S-1,,CD,Kast,\rTwee,P,1,2,T,S-1,,CD,Kast,\r") << QStringList{"Een", "Twee"}
            << QList<int>{};
        QTest::newRow("a quoted field runs onto a line beyond the bound")
            << QByteArray("\"Twee\r\n") + QByteArray(70 * 1024, 'x') + QByteArray("\",P,1,1,T,S-1,,CD,Kast,\r\n") + line("Drie", 3)
            << QStringList{"Drie"} << QList<int>{2152, 1, 2151, 2};
        QTest::newRow("a title holding a tab") << line("Tab\tin", 1) << QStringList{"Tab\tin"} << QList<int>{};
        // 39 letters and one emoji: 40 characters, 41 UTF-16 units.
        QTest::newRow("forty characters, one of them an emoji")
            << line(QString(QString(39, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB8")).toUtf8().constData(), 1)
            << QStringList{QString(39, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB8")} << QList<int>{};
    }

    void csvNeverStoresAFragment()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, refused);
        openTarget();
        const QString file = folder_ + QStringLiteral("/in.csv");
        writeFile(file, bytes);
        ImportCsv(file);
        QStringList titles;
        // Ordered by song number, which in these rows follows the order of the lines.
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(
                 QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" ORDER BY \"NR\""));
             !rs.eof(); rs.moveNext())
            titles << rs.value(0).toString();
        QCOMPARE(titles, stored);
        // refused holds pairs (text, line), so there is one entry per pair, each starting with the
        // text and NumberForm of the line.
        QCOMPARE(shownEntries_.size(), refused.size() / 2);
        for (qsizetype i = 0; i + 1 < refused.size(); i += 2)
            QVERIFY2(shownEntries_.at(i / 2).startsWith(GetTaalTekst({refused.at(i)}) + NumberForm(refused.at(i + 1))),
                     qPrintable(shownEntries_.at(i / 2)));
    }

    // The sheet LibreOffice saves as CSV from a workbook with a notes column.
    void csvOfASheetWithAnExtraColumn()
    {
        openTarget();
        ImportCsv(QStringLiteral(EXCHANGE_FIXTURES "/lo_extra_column.csv"));
        QStringList titles;
        for (dao::Recordset rs = OpenCatalogusDB().openRecordset(
                 QStringLiteral("SELECT \"Lied\" FROM \"Klanto\" ORDER BY \"NR\""));
             !rs.eof(); rs.moveNext())
            titles << rs.value(0).toString();
        QCOMPARE(titles, (QStringList{"Eerste", "Twee regels", "Laatste"}));
        // A quoted line break in a sheet with a notes column must not be taken for an unclosed
        // quote.
        for (const QString &entry : std::as_const(shownEntries_))
            QVERIFY2(!entry.startsWith(GetTaalTekst({2152})), qPrintable(entry));
    }

    // A title of forty characters, one an emoji, as the editor stores it,
    // comes in through the workbook too.
    void workbookTitleOfFortyCharactersWithAnEmoji()
    {
        // 39 letters and one emoji: 40 characters as the editor counts them.
        const QString title = QString(39, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB8");
        SheetContent s;
        ExportRegel r;
        r.Lied = title;
        r.Uitvoerder = title;
        r.Zijde = 1;
        r.NR = 1;
        // 49 letters and one emoji; the place has 14 and one.
        r.Titel = QString(49, QLatin1Char('t')) + QString::fromUtf8("\xF0\x9F\x8E\xB5");
        r.SerieNR = QStringLiteral("E-1");
        r.TypeText = QStringLiteral("CD");
        r.PlaatsText = QString(14, QLatin1Char('k')) + QString::fromUtf8("\xF0\x9F\x8F\xA0");
        AppendExchangeRows(s, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {r});
        const QString file = folder_ + QStringLiteral("/emoji.xlsx");
        QVERIFY(WriteXlsx(file, s));
        openTarget();
        ImportXls(file);
        QCOMPARE(shownEntries_, QStringList());
        dao::Recordset rs = OpenCatalogusDB().openRecordset(
            QStringLiteral("SELECT \"Lied\", length(\"Lied\") FROM \"Klanto\""));
        QVERIFY(!rs.eof());
        QCOMPARE(rs.value(0).toString(), title);
        // The database's length() counts the emoji as one character: 40, where QString::size()
        // would give 41.
        QCOMPARE(rs.value(1).toInt(), 40);
    }

    // The title check: only a carrier stored under another title, once,
    // with the row, the serial number and both titles; neither carriers that
    // share a title nor a serial number in other letter case.
    void workbookTitleCheck()
    {
        const auto song = [](const char *serie, const char *titel, int nr) {
            ExportRegel r;
            r.Lied = QStringLiteral("Song %1").arg(nr);
            r.Uitvoerder = QStringLiteral("P");
            r.Zijde = 1;
            r.NR = nr;
            r.Titel = QString::fromLatin1(titel);
            r.SerieNR = QString::fromLatin1(serie);
            r.TypeText = QStringLiteral("CD");
            r.PlaatsText = QStringLiteral("Kast");
            return r;
        };
        SheetContent s;
        // Data start at sheet row 2. A-1 and B-1 share "Album", b-1 differs from B-1 only in case,
        // A-1 turns to "Other" at row 6 and again at row 7, and row 8 has "album" in lower case.
        AppendExchangeRows(s, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
                           {song("A-1", "Album", 1), song("B-1", "Album", 1), song("B-1", "Album", 2),
                            song("b-1", "Album", 3), song("A-1", "Other", 2), song("A-1", "Other", 3),
                            song("A-1", "album", 4)});
        const QString file = folder_ + QStringLiteral("/titles.xlsx");
        QVERIFY(WriteXlsx(file, s));
        openTarget();
        ImportXls(file);
        // One text 167 entry in a log of exactly one entry, so rows 7 and 8 and the shared or
        // case-differing serials add none.
        QCOMPARE(shownEntries_.filter(GetTaalTekst({167})).size(), 1);
        QVERIFY2(shownEntries_.size() == 1, qPrintable(shownEntries_.join(QLatin1Char('\n'))));
        const QString entry = shownEntries_.first();
        // The entry holds texts 167 and 168, row 6, the serial and both titles.
        for (const QString &part : {GetTaalTekst({167, 168}), NumberForm(6), QStringLiteral("A-1"), QStringLiteral("Album"),
                                    QStringLiteral("Other")})
            QVERIFY2(entry.contains(part), qPrintable(entry));
    }

    // A notes sheet in front of the data: the sheet read is named in the
    // log, never "no problems found"; a sheet with only its header is no
    // problem.
    void firstSheetWithoutExchangeRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("LibreOffice") << QStringLiteral(EXCHANGE_FIXTURES "/lo_notes_first.xlsx") << QStringLiteral("Notities");
        QTest::newRow("gnumeric") << QStringLiteral(EXCHANGE_FIXTURES "/gnumeric_notes_first.xlsx") << QStringLiteral("Notities");
        QTest::newRow("an empty sheet in front") << QStringLiteral(EXCHANGE_FIXTURES "/lo_empty_first.xlsx") << QStringLiteral("Leeg");
    }

    void firstSheetWithoutExchangeRows()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        openTarget();
        answers_.clear();
        ImportXls(file);
        QVERIFY(!messages().contains(GetTaalTekst({318, 338})));
        QVERIFY(!shownEntries_.isEmpty());
        // The first entry is text 2242 and names the sheet that was read in double quotes.
        QVERIFY2(shownEntries_.first().startsWith(GetTaalTekst({2242})), qPrintable(shownEntries_.first()));
        QVERIFY(shownEntries_.first().contains(QLatin1Char('"') + sheet + QLatin1Char('"')));

        SheetContent header;
        // A workbook holding only the header row: no log, and the message texts 318 and 338.
        AppendExchangeRows(header, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, {});
        const QString empty = folder_ + QStringLiteral("/header.xlsx");
        QVERIFY(WriteXlsx(empty, header));
        answers_.clear();
        shownEntries_.clear();
        logsShown_ = 0;
        ImportXls(empty);
        QCOMPARE(logsShown_, 0);
        QVERIFY(messages().contains(GetTaalTekst({318, 338})));
    }

    // Each import starts its log anew: a second one with fewer entries
    // leaves none of the first's behind.
    void secondImportLogHoldsOnlyItsOwnLines()
    {
        openTarget();
        const QString first = folder_ + QStringLiteral("/first.csv");
        // Each line has only a title with nine empty fields, so each is refused with text 77:
        // three entries, three CR LFs.
        writeFile(first, "a,,,,,,,,,\r\nb,,,,,,,,,\r\nc,,,,,,,,,\r\n");
        ImportCsv(first);
        QCOMPARE(shownLog_.count(QStringLiteral("\r\n")), 3);
        const QString second = folder_ + QStringLiteral("/second.csv");
        writeFile(second, "d,,,,,,,,,\r\n");
        ImportCsv(second);
        // The log holds only the second import's single entry, with nothing of the three before.
        QCOMPARE(shownLog_, GetTaalTekst({77}) + QStringLiteral("d,,,,,,,,,\r\n"));
    }

    // A target the user may not write is refused before anything is
    // written, the same way by every writer, and its name is not kept.
    void readOnlyTargetIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("workbook") << QStringLiteral("ro.xlsx");
        QTest::newRow("comma-separated") << QStringLiteral("ro.csv");
        QTest::newRow("catalogue") << QStringLiteral("ro.klt");
    }

    void readOnlyTargetIsRefused()
    {
        QFETCH(QString, name);
        const QString file = folder_ + QLatin1Char('/') + name;
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        // The first export creates the file and sets LastExportFile, before it is made read-only.
        exportTo(file);
        QVERIFY(QFile::exists(file));
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QByteArray before = readAll(file);
        selectCarriers(w(), {QStringLiteral("CD-001")});
        answers_.clear();
        exportTo(file);
        // Text 833 and the path, the content as before, and the permission bits compared are
        // unchanged.
        QCOMPARE(messages(), QStringList{GetTaalTekst({833}) + QLatin1Char(' ') + file});
        QCOMPARE(readAll(file), before);
        const QFileDevice::Permissions modeBits(0x7077);
        QCOMPARE(QFileInfo(file).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The refusal clears the name the first export had set.
        QCOMPARE(LastExportFile, QString());
        // Nothing of an export left beside it either.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
    }

    // A workbook the user annotated takes the rows and keeps what the user
    // made of it: the note, the merged cells, the hidden row.
    void annotatedWorkbookKeepsItsAnnotations_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QRegularExpression>("kept");
        // Each writer gets three rows: a note, merged cells, and a hidden row.
        for (const char *maker : {"lo", "gnumeric"}) {
            QTest::addRow("%s note", maker) << QStringLiteral("%1_annotated_note.xlsx").arg(QLatin1String(maker))
                                            << QStringLiteral("xl/comments1.xml") << QRegularExpression(QStringLiteral("<comment "));
            QTest::addRow("%s merged cells", maker)
                << QStringLiteral("%1_annotated_merged.xlsx").arg(QLatin1String(maker)) << QStringLiteral("xl/worksheets/sheet1.xml")
                << QRegularExpression(QStringLiteral("<mergeCell ref=\"E2:E3\""));
            QTest::addRow("%s hidden row", maker)
                << QStringLiteral("%1_annotated_hidden.xlsx").arg(QLatin1String(maker)) << QStringLiteral("xl/worksheets/sheet1.xml")
                << QRegularExpression(QStringLiteral("<row r=\"3\"[^>]* hidden=\"(true|1)\""));
        }
    }

    void annotatedWorkbookKeepsItsAnnotations()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, part);
        QFETCH(QRegularExpression, kept);
        const QString file = folder_ + QLatin1Char('/') + fixture;
        QVERIFY(QFile::copy(QStringLiteral(EXCHANGE_FIXTURES "/") + fixture, file));
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        answers_.clear();
        exportTo(file);
        QCOMPARE(messages().join(QLatin1Char('/')), QString());
        QCOMPARE(LastExportFile, file);
        QByteArray bytes;
        // Picks the named part out of the written workbook to search it for the kept annotation.
        for (const auto &[name, content] : XlsxParts(readAll(file)))
            if (name == part)
                bytes = content;
        QVERIFY2(QString::fromUtf8(bytes).contains(kept), qPrintable(part));
        const auto sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        // The appended row comes last; column 5 holds its serial.
        QCOMPARE(sheet->cell(sheet->lastRow(), 5).text, QStringLiteral("CD-ZERO"));
    }

    // The same workbook without the annotation takes the rows.
    void plainWorkbookOfTheSameMakerTakesRows()
    {
        const QString file = folder_ + QStringLiteral("/plain.xlsx");
        QVERIFY(QFile::copy(QStringLiteral(EXCHANGE_FIXTURES "/gnumeric_export.xlsx"), file));
        // Owner-only read and write permissions still leave the file writable by the export.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        answers_.clear();
        exportTo(file);
        QCOMPARE(messages().join(QLatin1Char('/')), QString());
        const auto sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        QCOMPARE(sheet->cell(sheet->lastRow(), 5).text, QStringLiteral("CD-ZERO"));
    }

    // Another program's export holds the folder past a short wait: "file in
    // use", and nothing written.
    void workbookExportWaitsInVainForTheFolder()
    {
        const QString file = folder_ + QStringLiteral("/busy.xlsx");
        // An exclusive, non-blocking flock on the folder itself, held while the export runs,
        // stands for another program's export.
        const int dir = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        QCOMPARE(::flock(dir, LOCK_EX | LOCK_NB), 0);
        // The export waits 150 ms for the folder before giving up.
        SetExportLockWaitMs(150);
        selectCarriers(w(), {QStringLiteral("CD-ZERO")});
        answers_.clear();
        QElapsedTimer timer;
        timer.start();
        exportTo(file);
        const qint64 waited = timer.elapsed();
        // The wait and the lock are released before the checks, so a failing check leaves neither
        // set.
        SetExportLockWaitMs(0);
        ::close(dir);
        QCOMPARE(messages(), QStringList{GetTaalTekst({kTextFileInUse}) + QLatin1Char(' ') + file});
        QVERIFY(!QFile::exists(file));
        // The export waited at least the 150 ms, and testsupport::notHung with 30000 checks it did
        // not hang.
        QVERIFY2(waited >= 150 && testsupport::notHung(timer, 30000), qPrintable(QString::number(waited)));
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }

    void plantedLinkIsNotFollowed()
    {
        const QString victim = folder_ + QStringLiteral("/victim.txt");
        writeFile(victim, "keep me");
        const QString logDir = testsupport::environment().newFolder(QStringLiteral("logdir"));
        // Log.log starts as a symbolic link to another file in the test folder.
        QVERIFY(QFile::link(victim, logDir + QStringLiteral("/Log.log")));
        {
            ImportLog log(logDir);
            log.add(QStringLiteral("entry"));
            log.close();
            // The log reports it was written, yet the linked file keeps "keep me".
            QVERIFY(log.written());
        }
        QCOMPARE(readAll(victim), QByteArray("keep me"));
        QCOMPARE(readAll(logDir + QStringLiteral("/Log.log")), QByteArray("entry\r\n"));
        // Log.log is now a regular file holding the entry and its CR LF, no longer the link.
        QVERIFY(!QFileInfo(logDir + QStringLiteral("/Log.log")).isSymLink());
    }
};

PLATORIX_TEST_MAIN(TestExchangeRoundTrip)
#include "tst_exchange_round_trip.moc"
