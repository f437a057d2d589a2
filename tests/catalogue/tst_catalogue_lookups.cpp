/*
 * Tests the catalogue's lookup routines and the routines that check and write performers, each
 * against a small catalogue built for that test. openWith makes a new file, writes the default
 * type 0 "CD" and place 0 "?", lets the test add its own rows, closes the file and opens it
 * through OpenCatalogus, so each routine works on the program's own cursors. init resets the
 * catalogue state and registers a RecordingWindow whose calls are cleared first, and cleanup
 * resets it again, so no test sees another's open catalogue. Each data function names its rows,
 * and the test of the same name fetches them.
 */
#include "tests/catalogue/catalogue_fixture.h"

#include <QDir>

using namespace catfix;

namespace {

// Maps the marker "<null>" to a Null QVariant so a data row can ask for a song with no performer;
// every other text, the empty one included, stays a string value.
QVariant performer(const QString &p) { return p == QLatin1String("<null>") ? QVariant() : QVariant(p); }

} // namespace

// Test object with one RecordingWindow shared by all tests; init clears its calls and registers it
// before each test.
class TestCatalogueLookups : public QObject {
    Q_OBJECT

    RecordingWindow window_;

    // Opens a new catalogue after fill has put rows into it.
    void openWith(const std::function<void(dao::Database &)> &fill)
    {
        // The default rows go in before fill, so fill may add more rows of type or place but never
        // number 0.
        const QString path = catfix::newCatalogue(QStringLiteral("lookups"));
        dao::Database db = openDb(path);
        addType(db, 0, QStringLiteral("CD"));
        addPlace(db, 0, QStringLiteral("?"));
        fill(db);
        // Closed before OpenCatalogus, so the program opens the file itself rather than sharing
        // this handle.
        db.close();
        CatalogusFile = path;
        // QVERIFY returns only from this helper; the test body then goes on running, but the test
        // is already marked failed.
        QVERIFY(OpenCatalogus());
    }

private slots:
    void init()
    {
        initTest();
        // Reset comes before the window is registered, so anything the reset does is not recorded
        // as a call of this test.
        resetCatalogue();
        window_.calls.clear();
        setCatalogueWindow(&window_);
    }
    void cleanup() { resetCatalogue(); }

    void lookups_data()
    {
        // The routine name is matched by text in lookups, which calls that routine and picks the
        // cursor whose index is checked.
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("index"); // the cursor's index afterwards; empty: not checked

        QTest::newRow("title by serial") << "GetTitelBySerie" << "AB-1" << "Alpha" << "SerieNR";
        // The serial matches regardless of case: "ab-1" finds the carrier stored as "AB-1".
        QTest::newRow("title by serial, other case") << "GetTitelBySerie" << "ab-1" << "Alpha" << "SerieNR";
        QTest::newRow("title of missing serial is empty") << "GetTitelBySerie" << "ZZ" << "" << "SerieNR";
        QTest::newRow("type text by serial") << "GetTypeTextBySerie" << "ab-1" << "Cassette" << "";
        // Carrier X-1 names type 9, which has no Types row, so the type text falls back to "?".
        QTest::newRow("type text by serial, type missing") << "GetTypeTextBySerie" << "X-1" << "?" << "";
        QTest::newRow("type text of missing serial is empty") << "GetTypeTextBySerie" << "ZZ" << "" << "";
        // Z-9 "Same", AB-2 "SAME" and A-0 "Same" all match "same" regardless of case; the expected
        // answer is Z-9, the one added first, not A-0, the lowest serial.
        QTest::newRow("serial of shared title: first in title order") << "GetSerieByTitel" << "same" << "Z-9" << "Titel";
        QTest::newRow("serial of missing title is empty") << "GetSerieByTitel" << "Nothing" << "" << "Titel";
        QTest::newRow("place text") << "GetPlaatsText" << "1" << "Kast" << "PlaatsNR";
        // Place 2 is stored as "  Zolder "; the text comes back with its outer blanks trimmed.
        QTest::newRow("place text trimmed") << "GetPlaatsText" << "2" << "Zolder" << "PlaatsNR";
        QTest::newRow("default place") << "GetPlaatsText" << "0" << "?" << "PlaatsNR";
        // A missing number and the default place 0 both give "?".
        QTest::newRow("missing place number") << "GetPlaatsText" << "42" << "?" << "PlaatsNR";
        QTest::newRow("type text trimmed") << "GetTypeText" << "2" << "LP" << "TypeNR";
        QTest::newRow("missing type number") << "GetTypeText" << "42" << "?" << "TypeNR";
        QTest::newRow("place number, other case") << "GetPlaatsNr" << "KAST" << "1" << "PlaatsText";
        // GetPlaatsNr answers a number, -1 when no name matches; GetTypeNr answers text, "?" when
        // none matches (row 67).
        QTest::newRow("missing place name") << "GetPlaatsNr" << "Kelder" << "-1" << "PlaatsText";
        QTest::newRow("type number, other case") << "GetTypeNr" << "cassette" << "1" << "TypeText";
        // "cd" finds the default type 0 added by openWith.
        QTest::newRow("default type number") << "GetTypeNr" << "cd" << "0" << "TypeText";
        QTest::newRow("missing type name") << "GetTypeNr" << "DVD" << "?" << "TypeText";
        // A name stored with outer blanks is found again under the form shown.
        QTest::newRow("place number of the name shown") << "GetPlaatsNr" << "Zolder" << "2" << "PlaatsText";
        // The stored "  Zolder " is found by its shown form "Zolder" in any case, by its stored
        // form, and by a typed name whose own outer blanks differ.
        QTest::newRow("place number of the name shown, other case") << "GetPlaatsNr" << "ZOLDER" << "2" << "PlaatsText";
        QTest::newRow("place number of the name as stored") << "GetPlaatsNr" << "  Zolder " << "2" << "PlaatsText";
        QTest::newRow("place number, name typed with blanks") << "GetPlaatsNr" << " kast  " << "1" << "PlaatsText";
        QTest::newRow("type number of the name shown") << "GetTypeNr" << "lp" << "2" << "TypeText";
        QTest::newRow("type number, name typed with blanks") << "GetTypeNr" << "Cassette " << "1" << "TypeText";
        // Place 3 is stored as three blanks; it is answered as stored, not trimmed to an empty
        // text.
        QTest::newRow("place of blanks only shown as stored") << "GetPlaatsText" << "3" << "   " << "PlaatsNR";
        QTest::newRow("place of blanks only found again") << "GetPlaatsNr" << "   " << "3" << "PlaatsText";
        // One blank does not match the three stored blanks, so no place is found and -1 comes
        // back.
        QTest::newRow("fewer blanks are another name") << "GetPlaatsNr" << " " << "-1" << "PlaatsText";
        // Blanks inside a name are kept: "Zol der" is not "Zolder".
        QTest::newRow("blanks inside count") << "GetPlaatsNr" << "Zol der" << "-1" << "PlaatsText";
    }
    void lookups()
    {
        QFETCH(QString, routine);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QFETCH(QString, index);
        openWith([](dao::Database &db) {
            // Not enforced, so a carrier may name a missing type.
            db.deleteRelation(QStringLiteral("Rel_Type2CD"));
            // The relation is made again under the same name from Types to CdInfo, joined on
            // TypeNR, so carrier X-1 can be stored with type 9.
            dao::Relation loose(QStringLiteral("Rel_Type2CD"), QStringLiteral("Types"), QStringLiteral("CdInfo"),
                                dao::rel::DontEnforce);
            loose.appendField(QStringLiteral("TypeNR"), QStringLiteral("TypeNR"));
            db.appendRelation(loose);
            addType(db, 1, QStringLiteral("Cassette"));
            addType(db, 2, QStringLiteral(" LP  "));
            addPlace(db, 1, QStringLiteral("Kast"));
            addPlace(db, 2, QStringLiteral("  Zolder "));
            addPlace(db, 3, QStringLiteral("   "));
            addCarrier(db, QStringLiteral("Z-9"), QStringLiteral("Same"));
            // The third argument is the carrier's type number: AB-1 gets type 1, "Cassette" (row
            // 52), and X-1 type 9, which does not exist.
            addCarrier(db, QStringLiteral("AB-1"), QStringLiteral("Alpha"), 1, 1);
            addCarrier(db, QStringLiteral("AB-2"), QStringLiteral("SAME"));
            addCarrier(db, QStringLiteral("A-0"), QStringLiteral("Same"));
            addCarrier(db, QStringLiteral("X-1"), QStringLiteral("Lost"), 9, 2);
        });

        QString got;
        // Stays null for GetTypeTextBySerie; its rows have an empty index, so the check that
        // dereferences the cursor is skipped.
        dao::Recordset *cursor = nullptr;
        // Each branch uses the comma operator to store both the answer and the cursor that routine
        // moves. Numbers are passed as doubles parsed from the argument, and GetPlaatsNr's int is
        // turned into text so one comparison serves all routines.
        if (routine == "GetTitelBySerie")
            got = GetTitelBySerie(argument), cursor = &RsCdInfo;
        else if (routine == "GetTypeTextBySerie")
            got = GetTypeTextBySerie(argument);
        else if (routine == "GetSerieByTitel")
            got = GetSerieByTitel(argument), cursor = &RsCdInfo;
        else if (routine == "GetPlaatsText")
            got = GetPlaatsText(argument.toDouble()), cursor = &RsPlaatsen;
        else if (routine == "GetTypeText")
            got = GetTypeText(argument.toDouble()), cursor = &RsTypes;
        else if (routine == "GetPlaatsNr")
            got = QString::number(GetPlaatsNr(argument)), cursor = &RsPlaatsen;
        else if (routine == "GetTypeNr")
            got = GetTypeNr(argument), cursor = &RsTypes;
        QCOMPARE(got, expected);
        // The cursor's index shows which index the routine searched with, for example SerieNR
        // after GetTitelBySerie.
        if (!index.isEmpty())
            QCOMPARE(cursor->index(), index);
    }

    // A catalogue may hold one name twice, once with outer blanks: each
    // stored form finds its own row, the form shown the row stored so, and
    // any other form with blanks the row stored as shown, not the first in
    // name order.
    void namesStoredTwice()
    {
        openWith([](dao::Database &db) {
            addPlace(db, 1, QStringLiteral(" Zolder "));
            addPlace(db, 2, QStringLiteral("Zolder"));
            addType(db, 1, QStringLiteral("LP "));
            addType(db, 2, QStringLiteral("lp"));
        });
        // Exact stored forms find their own rows: " Zolder " gives 1, and "zolder" gives 2, the
        // row stored as shown, in any case.
        QCOMPARE(GetPlaatsNr(QStringLiteral(" Zolder ")), 1);
        QCOMPARE(GetPlaatsNr(QStringLiteral("zolder")), 2);
        QCOMPARE(GetTypeNr(QStringLiteral("LP ")), QStringLiteral("1"));
        QCOMPARE(GetTypeNr(QStringLiteral("LP")), QStringLiteral("2"));
        // "Zolder " and "  zolder" match neither stored form exactly, so they go to row 2, stored
        // as shown, although row 1 trims to the same name.
        QCOMPARE(GetPlaatsNr(QStringLiteral("Zolder ")), 2);
        QCOMPARE(GetPlaatsNr(QStringLiteral("  zolder")), 2);
        QCOMPARE(GetTypeNr(QStringLiteral(" lp")), QStringLiteral("2"));
    }

    void isMulti_data()
    {
        QTest::addColumn<QStringList>("performers"); // songs of carrier S1 ("<null>": no value)
        QTest::addColumn<QString>("serie");
        QTest::addColumn<bool>("multi");
        // Performers are compared regardless of case, so three spellings of one name are one
        // performer.
        QTest::newRow("one performer in three spellings") << QStringList{"Alfa", "ALFA", "alfa"} << "S1" << false;
        QTest::newRow("two performers") << QStringList{"Alfa", "Beta"} << "S1" << true;
        QTest::newRow("other performer last of several") << QStringList{"Alfa", "Alfa", "Alfa", "Beta"} << "S1" << true;
        QTest::newRow("serial in other case") << QStringList{"Alfa", "Beta"} << "s1" << true;
        QTest::newRow("one song") << QStringList{"Alfa"} << "S1" << false;
        QTest::newRow("no songs") << QStringList{} << "S1" << false;
        // Only S2's songs differ from S1's single performer; they must not count for S1.
        QTest::newRow("next carrier's songs not counted") << QStringList{"Beta"} << "S1" << false;
        // Null and the empty text count as the same performer, but Null and a name differ (row
        // 161).
        QTest::newRow("no performer twice") << QStringList{"<null>", "<null>"} << "S1" << false;
        QTest::newRow("no performer counts as empty") << QStringList{"<null>", ""} << "S1" << false;
        QTest::newRow("no performer and a performer") << QStringList{"Alfa", "<null>"} << "S1" << true;
    }
    void isMulti()
    {
        QFETCH(QStringList, performers);
        QFETCH(QString, serie);
        QFETCH(bool, multi);
        openWith([&performers](dao::Database &db) {
            addCarrier(db, QStringLiteral("S1"), QStringLiteral("One"));
            addCarrier(db, QStringLiteral("S2"), QStringLiteral("Two"));
            // S2 gets one song before S1's songs are added and one after, so S1's songs lie
            // between songs of another carrier with other performers.
            addSong(db, QStringLiteral("S2"), 1, 1, QStringLiteral("Other"), QStringLiteral("Gamma"));
            // The fourth argument of addSong counts up from 1 over S1's songs.
            int nr = 0;
            for (const QString &p : performers)
                addSong(db, QStringLiteral("S1"), 1, ++nr, QStringLiteral("Song"), performer(p));
            addSong(db, QStringLiteral("S2"), 1, 2, QStringLiteral("Other"), QStringLiteral("Delta"));
        });
        QCOMPARE(IsMulti(serie), multi);
    }

    void checkMultiFlags()
    {
        openWith([](dao::Database &db) {
            // C1's flag is set but its songs have one performer in two spellings; C2's is clear
            // but it has two performers; C3 is already right; C4 has no songs and stays clear.
            addCarrier(db, QStringLiteral("C1"), QStringLiteral("Set but one performer"), 0, 0, true);
            addCarrier(db, QStringLiteral("C2"), QStringLiteral("Clear but two"), 0, 0, false);
            addCarrier(db, QStringLiteral("C3"), QStringLiteral("Right"), 0, 0, true);
            addCarrier(db, QStringLiteral("C4"), QStringLiteral("No songs"), 0, 0, false);
            addSong(db, QStringLiteral("C1"), 1, 1, QStringLiteral("a"), QStringLiteral("Alfa"));
            addSong(db, QStringLiteral("C1"), 1, 2, QStringLiteral("b"), QStringLiteral("ALFA"));
            addSong(db, QStringLiteral("C2"), 1, 1, QStringLiteral("a"), QStringLiteral("Alfa"));
            addSong(db, QStringLiteral("C2"), 1, 2, QStringLiteral("b"), QStringLiteral("Beta"));
            addSong(db, QStringLiteral("C3"), 1, 1, QStringLiteral("a"), QStringLiteral("Alfa"));
            addSong(db, QStringLiteral("C3"), 2, 1, QStringLiteral("b"), QStringLiteral("Beta"));
        });
        const QStringList right = {"false", "true", "true", "false"};
        // A second run, on flags already set right, gives the same column, one "titles" window
        // call and the same information message.
        for (int run = 0; run < 2; ++run) {
            // Made inside the loop so each run records only its own messages.
            Answers answers;
            window_.calls.clear();
            CheckMultiFlags();
            // Expected flags, C1 to C4: false, true, true, false.
            QCOMPARE(column(CatalogusDB, QStringLiteral("CdInfo"), QStringLiteral("Multi")), right);
            QCOMPARE(window_.calls, QStringList{"titles"});
            QCOMPARE(answers.texts(), QStringList{Texts::of(337)});
            QCOMPARE(answers.messages().first().style, unsigned(platform::vbInformation));
            QCOMPARE(answers.messages().first().title, Texts::of(137));
        }
    }

    void checkMultiFlagsWithoutCarriers()
    {
        openWith([](dao::Database &) {});
        Answers answers;
        window_.calls.clear();
        CheckMultiFlags();
        // With no carriers, no window call is made and no message is shown.
        QCOMPARE(window_.calls, QStringList());
        QCOMPARE(answers.texts(), QStringList());
    }

    void vulLegeUitvoerdersIn_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("first"); // the performer of the songs cursor's row afterwards
        // Each expected first value is the lowest performer of after with Null lowest; the cursor
        // is expected on the first row in Uitvoerder order.
        QTest::newRow("every empty performer, Null left alone")
            << QStringList{"", "Beta", "", "<null>", "", "??", ""}
            << QStringList{"??", "Beta", "??", "<null>", "??", "??", "??"} << "<null>";
        QTest::newRow("all empty") << QStringList{"", "", ""} << QStringList{"??", "??", "??"} << "??";
        QTest::newRow("nothing to fill") << QStringList{"Beta", "Alfa"} << QStringList{"Beta", "Alfa"} << "Alfa";
        QTest::newRow("no songs") << QStringList{} << QStringList{} << "";
    }
    void vulLegeUitvoerdersIn()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, first);
        openWith([&before](dao::Database &db) {
            addCarrier(db, QStringLiteral("S1"), QStringLiteral("One"));
            addCarrier(db, QStringLiteral("S2"), QStringLiteral("Two"));
            int nr = 0;
            for (const QString &p : before) {
                ++nr;
                // Odd numbers go to S1 and even ones to S2, so the songs to fill lie on both
                // carriers.
                addSong(db, nr % 2 ? QStringLiteral("S1") : QStringLiteral("S2"), 1, nr, QStringLiteral("Song %1").arg(nr),
                        performer(p));
            }
        });
        Answers answers;
        VulLegeUitvoerdersIn();
        QCOMPARE(column(CatalogusDB, QStringLiteral("Klanto"), QStringLiteral("Uitvoerder")), after);
        // The filling shows no message.
        QCOMPARE(answers.texts(), QStringList());
        // With no songs there is no row, so the cursor checks are skipped.
        if (!before.isEmpty()) {
            QCOMPARE(RsKlanto.index(), QStringLiteral("Uitvoerder"));
            QVERIFY(!RsKlanto.eof());
            QCOMPARE(RsKlanto.value(QStringLiteral("Uitvoerder")), performer(first));
        }
    }

    void setUitvoerderForSerie_data()
    {
        QTest::addColumn<QString>("uitvoerder");
        QTest::addColumn<QString>("curSerie");
        // Quotes and statement-like text must be stored exactly as given, and the serial matches
        // regardless of case.
        QTest::newRow("apostrophe") << "O'Brien" << "AB-1";
        QTest::newRow("double quotes, serial in other case") << "The \"Best\" Band" << "ab-1";
        QTest::newRow("statement-like text") << "x'; DELETE FROM Klanto; --" << "Ab-1";
        QTest::newRow("empty text") << "" << "AB-1";
    }
    void setUitvoerderForSerie()
    {
        QFETCH(QString, uitvoerder);
        QFETCH(QString, curSerie);
        openWith([](dao::Database &db) {
            addCarrier(db, QStringLiteral("AB-1"), QStringLiteral("One"));
            // AB-10 begins with AB-1, so its song (Beta) must stay as it is; only AB-1's two
            // songs, the Null one included, get the text.
            addCarrier(db, QStringLiteral("AB-10"), QStringLiteral("Two"));
            addSong(db, QStringLiteral("AB-1"), 1, 1, QStringLiteral("a"), QStringLiteral("Alfa"));
            addSong(db, QStringLiteral("AB-10"), 1, 1, QStringLiteral("b"), QStringLiteral("Beta"));
            addSong(db, QStringLiteral("AB-1"), 2, 1, QStringLiteral("c"), QVariant());
        });
        // SetUitvoerderForSerie takes the carrier from the global CurSerieNR, not from an
        // argument.
        CurSerieNR = curSerie;
        SetUitvoerderForSerie(uitvoerder);
        QCOMPARE(column(CatalogusDB, QStringLiteral("Klanto"), QStringLiteral("Uitvoerder")),
                 QStringList({uitvoerder, "Beta", uitvoerder}));
        // Cleared so no later test starts with this carrier set.
        CurSerieNR.clear();
    }
};

PLATORIX_TEST_MAIN(TestCatalogueLookups)
#include "tst_catalogue_lookups.moc"
