// What the export of selected carriers reads: which songs, in which order,
// and the bytes written, whatever way the rows are fetched.

#include "tests/exchange/exchange_fixture.h"

#include "exchange/csv_export.h"
#include "exchange/workbook.h"
#include "exchange/workbook_export.h"

#include <QGuiApplication>
#include <QTreeWidget>

namespace {

// Whether the hourglass stood while each message was shown.
struct CursorAtMessages : platform::MessageHandler {
    // Text of each message, in the order the export showed them.
    QStringList texts;
    // Runs parallel to texts: entry i is true when an override cursor was set while message i was
    // being shown.
    QList<bool> busy;
    // Records the text and the cursor state, then answers vbOK to every message so the export
    // carries on as it would after the user confirms.
    int message(const platform::MessageRequest &request) override
    {
        texts << request.text;
        busy << (QGuiApplication::overrideCursor() != nullptr);
        return platform::vbOK;
    }
    // Refuses every input request by returning nullopt.
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
};

} // namespace

using namespace exchangetest;

// init gives each test function a new window, catalogue and folder, and cleanup tears them down,
// so no test sees another's state.
class TestExportReading : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    std::unique_ptr<FRMKlanto> w_;
    std::unique_ptr<mwfix::Catalogue> c_;
    QString folder_;

    FRMKlanto &w() { return *w_; }

    // The chooser returns the given path instead of asking, and it stays set until cleanup clears
    // it, so every later export in the same test goes to the same file unless exportTo is called
    // again.
    void exportTo(const QString &path)
    {
        SetExportFileChooser([path] { return path; });
        ExportSelection(0);
    }

    // Carriers whose songs were stored out of order, one with songs under
    // another case of its serial number, two serials that differ by an
    // accent, quotes and commas, a carrier without songs, and one left out
    // of the selection between the chosen ones. Titles set the list order.
    void build()
    {
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Reading"));
        // The third and fourth numbers of each carrier below pick these entries: MIX-1 has 1, 1
        // and its lines read LP, Kast A; CAFE-1 has 0, 1 and reads CD, Kast A.
        c_->type(0, QStringLiteral("CD")).type(1, QStringLiteral("LP"));
        c_->place(0, QStringLiteral("?")).place(1, QStringLiteral("Kast A"));
        // A null value stands for no time or no date: Twee's time field and Bravo's date field
        // come out empty in the CSV.
        const QVariant none;
        // The songs are stored as side 2 number 1, then 1-2, then 1-1; the export lists them by
        // side, then by number: Een, Twee, Drie, Zwei.
        c_->carrier({QStringLiteral("MIX-1"), QStringLiteral("Alpha"), 1, 1, none, mwfix::datum(2003, 2, 1), false, false,
                     {{2, 1, QStringLiteral("Zwei"), QStringLiteral("Ärzte"), mwfix::tijd(0, 3, 5)},
                      {1, 2, QStringLiteral("Twee"), QStringLiteral("B"), none},
                      {1, 1, QStringLiteral("Een"), QStringLiteral("B"), mwfix::tijd(0, 0, 0)}}});
        // CAFÉ-1 and CAFE-1 stay two carriers, each giving only its own song.
        c_->carrier({QStringLiteral("CAFÉ-1"), QStringLiteral("Bravo"), 0, 0, none, none, false, false,
                     {{1, 1, QStringLiteral("Un"), QStringLiteral("C"), mwfix::tijd(0, 9, 31)}}});
        c_->carrier({QStringLiteral("CAFE-1"), QStringLiteral("Charlie"), 0, 1, none, mwfix::datum(1999, 12, 31), false,
                     false, {{1, 1, QStringLiteral("Deux"), QStringLiteral("D"), mwfix::tijd(1, 2, 3)}}});
        // This carrier is left out of the selection, so its song Nee must not appear in any
        // export.
        c_->carrier({QStringLiteral("SKIP"), QStringLiteral("Delta"), 0, 0, none, none, false, false,
                     {{1, 1, QStringLiteral("Nee"), QStringLiteral("E"), mwfix::tijd(0, 1, 0)}}});
        c_->carrier({QStringLiteral("O'BRIEN \"7\""), QStringLiteral("Echo"), 1, 0, none, none, false, false,
                     {{1, 1, QStringLiteral("Song, with comma"), QStringLiteral("F \"q\""), mwfix::tijd(0, 0, 57)}}});
        // A carrier with no songs is selected but adds no line.
        c_->carrier({QStringLiteral("LEEG"), QStringLiteral("Golf"), 0, 0, none, none, false, false, {}});
        mwfix::show(w(), *c_);
        // Added straight into the table under the lower-case serial mix-1, yet it shows up as
        // MIX-1's third song Drie, so songs are matched to their carrier without regard to case.
        OpenCatalogusDB().execute(QStringLiteral("INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\","
                                                 " \"Uitvoerder\", \"Tijd\") VALUES (?, ?, ?, ?, ?, ?)"),
                                  {QStringLiteral("mix-1"), 1, 3, QStringLiteral("Drie"), QStringLiteral("B"),
                                   mwfix::tijd(0, 4, 0)});
        // Called after the direct insert and before the selection is made.
        w().VulTitelLijst();
        selectCarriers(w(), {QStringLiteral("MIX-1"), QStringLiteral("CAFÉ-1"), QStringLiteral("CAFE-1"),
                             QStringLiteral("O'BRIEN \"7\""), QStringLiteral("LEEG")});
    }

    // Fields per line: song, performer, side and number each padded with one space on both sides,
    // title, serial, time as hh:mm:ss, type, place, date as dd-mm-yyyy, each line ending in CRLF.
    // Fields holding a comma or a quote are quoted, with inner quotes doubled; the apostrophe
    // alone leads to no quoting.
    static QByteArray expectedCsv()
    {
        return QByteArrayLiteral("\xEF\xBB\xBF"
                                 "Een,B, 1 , 1 ,Alpha,MIX-1,00:00:00,LP,Kast A,01-02-2003\r\n"
                                 "Twee,B, 1 , 2 ,Alpha,MIX-1,,LP,Kast A,01-02-2003\r\n"
                                 "Drie,B, 1 , 3 ,Alpha,MIX-1,00:04:00,LP,Kast A,01-02-2003\r\n"
                                 "Zwei,\xC3\x84rzte, 2 , 1 ,Alpha,MIX-1,00:03:05,LP,Kast A,01-02-2003\r\n"
                                 "Un,C, 1 , 1 ,Bravo,CAF\xC3\x89-1,00:09:31,CD,?,\r\n"
                                 "Deux,D, 1 , 1 ,Charlie,CAFE-1,01:02:03,CD,Kast A,31-12-1999\r\n"
                                 "\"Song, with comma\",\"F \"\"q\"\"\", 1 , 1 ,Echo,\"O'BRIEN \"\"7\"\"\",00:00:57,LP,?,\r\n");
    }

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    // LastExportFile and the scripted answers are cleared so nothing from the previous test
    // carries over.
    void init()
    {
        answers_.clear();
        LastExportFile.clear();
        w_ = std::make_unique<FRMKlanto>();
        // Named after the test function, so each test writes into its own folder.
        folder_ = testsupport::environment().newFolder(QStringLiteral("r-%1").arg(QTest::currentTestFunction()));
        build();
    }

    // The window is destroyed before the catalogue is closed. The test then fails if
    // mwfix::takeMissedTexts returns anything but an empty string.
    void cleanup()
    {
        SetExportFileChooser(nullptr);
        w_.reset();
        CloseCatalogus();
        c_.reset();
        QCOMPARE(mwfix::takeMissedTexts(), QString());
    }

    void csvBytes()
    {
        const QString file = folder_ + QStringLiteral("/out.csv");
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList());
        QCOMPARE(readAll(file), expectedCsv());
    }

    // The workbook takes the same rows; times and dates keep their stored values.
    void workbookRows()
    {
        const QString file = folder_ + QStringLiteral("/out.xlsx");
        exportTo(file);
        QCOMPARE(answers_.texts(), QStringList());
        const std::optional<SheetContent> sheet = ReadWorkbook(file);
        QVERIFY(sheet);
        const struct {
            const char *lied;
            const char *serie;
            QVariant tijd;
        } expected[] = {{"Een", "MIX-1", mwfix::tijd(0, 0, 0)},     {"Twee", "MIX-1", {}},
                        {"Drie", "MIX-1", mwfix::tijd(0, 4, 0)},    {"Zwei", "MIX-1", mwfix::tijd(0, 3, 5)},
                        {"Un", "CAFÉ-1", mwfix::tijd(0, 9, 31)},    {"Deux", "CAFE-1", mwfix::tijd(1, 2, 3)},
                        {"Song, with comma", "O'BRIEN \"7\"", mwfix::tijd(0, 0, 57)}};
        // Row 0 is taken by the header, so the seven song rows run from 1 to lastRow.
        QCOMPARE(sheet->lastRow(), int(std::size(expected)));
        for (int i = 0; i < int(std::size(expected)); ++i) {
            const int row = i + 1;
            QCOMPARE(sheet->cell(row, 0).text, QString::fromUtf8(expected[i].lied));
            QCOMPARE(sheet->cell(row, 5).text, QString::fromUtf8(expected[i].serie));
            // A song with no time leaves the cell Empty rather than writing 0; a time of 0 (Een)
            // is still written as a number.
            if (expected[i].tijd.isNull())
                QCOMPARE(sheet->cell(row, 6).kind, SheetCell::Empty);
            else
                QCOMPARE(sheet->cell(row, 6).number, expected[i].tijd.toDouble());
        }
        // The date is checked on the first song row only.
        QCOMPARE(sheet->cell(1, 9).number, mwfix::datum(2003, 2, 1).toDouble());
    }

    // The rows do not depend on how many carriers are chosen at once: each
    // carrier alone gives the lines it gives among the others.
    void eachCarrierAlone()
    {
        const QString file = folder_ + QStringLiteral("/one.csv");
        // Every export goes to the same file. Because the result equals the full expected CSV,
        // with its leading bytes only once, each export must add to an existing file and write
        // those bytes only when it creates the file.
        for (const char *serie : {"MIX-1", "CAFÉ-1", "CAFE-1", "O'BRIEN \"7\"", "LEEG"}) {
            selectCarriers(w(), {QString::fromUtf8(serie)});
            exportTo(file);
        }
        QCOMPARE(readAll(file), expectedCsv());
    }

    // However an export ends, the pointer is given back; the user reads its
    // messages with the usual pointer.
    void hourglassGivenBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<int>("text");
        // The text column is the number of the language text the single message must begin with.
        QTest::newRow("csv into a missing folder") << "missing/out.csv" << QByteArray() << 833;
        QTest::newRow("workbook into a missing folder") << "missing/out.xlsx" << QByteArray() << 833;
        QTest::newRow("workbook over a file of another kind") << "other.xlsx" << QByteArray("a,b\r\n") << 830;
    }

    void hourglassGivenBack()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, existing);
        QFETCH(int, text);
        const QString file = folder_ + QLatin1Char('/') + name;
        // Only the third row has a non-null byte array, so only that row creates a file
        // beforehand.
        if (!existing.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existing);
        }
        CursorAtMessages watcher;
        platform::setMessageHandler(&watcher);
        exportTo(file);
        // Handed back to answers_ before the checks, so that messages coming later are not
        // recorded by the local watcher.
        platform::setMessageHandler(&answers_);
        QCOMPARE(watcher.texts.size(), 1);
        QVERIFY(watcher.texts.first().startsWith(GetTaalTekst({text})));
        // The message must have been shown with no override cursor, and none may remain after the
        // export.
        QCOMPARE(watcher.busy, QList<bool>{false});
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Reading that fails midway: the error goes on, the pointer comes back
    // and no file is left half written.
    void failedReading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "out.csv";
        QTest::newRow("workbook") << "out.xlsx";
    }

    void failedReading()
    {
        QFETCH(QString, name);
        const QString file = folder_ + QLatin1Char('/') + name;
        // Renaming a table the export reads makes the reading fail partway through.
        OpenCatalogusDB().execute(QStringLiteral("ALTER TABLE \"Types\" RENAME TO \"TypesGone\""));
        bool thrown = false;
        try {
            exportTo(file);
        } catch (const std::exception &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(!QFile::exists(file));
        // Puts the table name back before cleanup closes the catalogue.
        OpenCatalogusDB().execute(QStringLiteral("ALTER TABLE \"TypesGone\" RENAME TO \"Types\""));
    }
};

PLATORIX_TEST_MAIN(TestExportReading)
#include "tst_export_reading.moc"
