/*
 * Tests CheckCatalogus against catalogues that have been damaged in named ways, and against files
 * that are not catalogues. For each case a test builds the file, optionally changes its
 * permissions, and runs the check. It then compares the result, asserts that no message box was
 * shown, and summarises the file with stateOf. A second check must find the same state. Further
 * tests cover foreign files keeping their mode, the problem text the check reports, and checking a
 * file beside the open catalogue.
 */
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/missing_index.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

using namespace catfix;

namespace {

// Lists indexes as "Table.Index". stateOf splits each entry at its first dot, and this order is
// also the order of the missing list, for example "Types.TypeNR, Types.TypeText".
const QStringList allIndexes = {
    "Klanto.Lied",   "Klanto.Uitvoerder", "Klanto.SerieNR", "Klanto.Serie_Zijde_NR", "CdInfo.Titel",       "CdInfo.Soort",
    "CdInfo.SerieNR", "Types.TypeNR",     "Types.TypeText", "Plaatsen.PlaatsText",   "Plaatsen.PlaatsNR",
};

// What the check is about, in one line: missing indexes and the relations with their links.
QString stateOf(const QString &path)
{
    // The handle is declared outside the try so it stays usable after the open succeeds.
    dao::Database db;
    try {
        db = openDb(path);
    } catch (const dao::Error &e) {
        // Any dao error on opening (a text file, a folder or a missing path) collapses to this one
        // state.
        return QStringLiteral("not openable");
    }
    QStringList missing;
    for (const QString &name : allIndexes)
        if (!db.hasIndex(name.section(QLatin1Char('.'), 0, 0), name.section(QLatin1Char('.'), 1)))
            missing << name;
    // Relations appear in the order the file returns them. Expected strings therefore show a
    // relation that the check re-adds after the others, such as rel_cd2song, at the end.
    QStringList relations;
    for (const dao::Relation &r : db.relations()) {
        QStringList links;
        for (const dao::RelationField &f : r.fields)
            links << f.name + QLatin1Char('>') + f.foreignName;
        relations << r.name + QLatin1Char(' ') + links.join(QLatin1Char(','));
    }
    db.close();
    return QStringLiteral("missing [%1] relations [%2]").arg(missing.join(QLatin1String(", ")), relations.join(QLatin1String(", ")));
}

// The state of a freshly created catalogue: every index present and the three standard relations,
// each on its single matching field.
const QString complete = QStringLiteral(
    "missing [] relations [Rel_CD2Song SerieNR>SerieNR, Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR]");

// Adds a relation with one field link from table to foreignTable.
void link(dao::Database &db, const char *name, const char *table, const char *foreignTable, const char *field,
          const char *foreignField)
{
    dao::Relation r(QString::fromLatin1(name), QString::fromLatin1(table), QString::fromLatin1(foreignTable));
    r.appendField(QString::fromLatin1(field), QString::fromLatin1(foreignField));
    db.appendRelation(r);
}

using Setup = std::function<void(dao::Database &)>;

// Maps each setup name used in check_data to a change made on an open, freshly created catalogue.
// The names "text file", "folder" and "missing" are handled in check instead. Any other name must
// be a key here, because value returns an empty std::function for an unknown key.
const QMap<QString, Setup> &setups()
{
    static const QMap<QString, Setup> s = {
        {"complete", [](dao::Database &) {}},
        {"no Serie_Zijde_NR", [](dao::Database &db) { testsupport::removeIndex(db, "Klanto", "Serie_Zijde_NR"); }},
        {"no Rel_CD2Plaats", [](dao::Database &db) { db.deleteRelation("Rel_CD2Plaats"); }},
        {"no relations",
         [](dao::Database &db) {
             for (const dao::Relation &r : db.relations())
                 db.deleteRelation(r.name);
         }},
        {"foreign relation", [](dao::Database &db) { link(db, "Tabel1Tabel2", "Types", "CdInfo", "TypeNR", "TypeNR"); }},
        {"rel_cd2song",
         [](dao::Database &db) {
             // The standard relation is replaced by a lower-case namesake. The check is expected
             // to accept it and add no second relation.
             db.deleteRelation("Rel_CD2Song");
             link(db, "rel_cd2song", "CdInfo", "Klanto", "SerieNR", "SerieNR");
         }},
        {"Rel_CD2Song on Lied",
         [](dao::Database &db) {
             // The relation keeps its standard name but links SerieNR to Lied. The check must fail
             // and leave it in place.
             db.deleteRelation("Rel_CD2Song");
             link(db, "Rel_CD2Song", "CdInfo", "Klanto", "SerieNR", "Lied");
         }},
        {"duplicate SerieNR",
         [](dao::Database &db) {
             // With the unique index gone, "A-1" and "a-1" can both be stored. The expected state
             // shows that rebuilding the index then fails, so the rebuilt index treats serials
             // that differ only in case as equal.
             db.deleteRelation("Rel_CD2Song");
             testsupport::removeIndex(db, "CdInfo", "SerieNR");
             addType(db, 0, "CD");
             addPlace(db, 0, "?");
             addCarrier(db, "A-1", "Alpha");
             addCarrier(db, "a-1", "Beta");
         }},
        // Plain SQL on the file, past the layer's own description of it.
        {"SerieNR dropped by SQL", [](dao::Database &db) { db.execute("DROP INDEX \"CdInfo.SerieNR\""); }},
        {"SerieNR dropped by SQL, duplicates stored",
         [](dao::Database &db) {
             // Dropping the index through SQL changes the file without the layer's own description
             // knowing, so the check must look at the file itself.
             db.execute("DROP INDEX \"CdInfo.SerieNR\"");
             addType(db, 0, "CD");
             addPlace(db, 0, "?");
             // Two rows get the same serial "B-1", with titles "Kopie 0" and "Kopie 1", so the
             // unique index cannot be rebuilt.
             for (int i = 0; i < 2; ++i)
                 db.execute("INSERT INTO \"CdInfo\"(\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") VALUES(?, ?, 0, 0)",
                            {"B-1", QStringLiteral("Kopie %1").arg(i)});
         }},
        {"Types dropped by SQL", [](dao::Database &db) { db.execute("DROP TABLE \"Types\""); }},
    };
    return s;
}

} // namespace

class TestCatalogueCheck : public QObject {
    Q_OBJECT

private slots:
    // Every test starts in language 0 with an empty record of message boxes.
    void init() { initTest(); }

    void check_data()
    {
        QTest::addColumn<QString>("setup");   // a catalogue changed so, or "text file", "folder", "missing"
        QTest::addColumn<QString>("name");    // file name of the catalogue
        QTest::addColumn<int>("mode");        // permissions to give it first; 0: as made
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("after");   // stateOf the file afterwards

        // %1 receives the relation the check re-adds, which lands after the two untouched ones.
        const QString repairedDuplicates = QStringLiteral(
            "missing [CdInfo.SerieNR] relations [Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR%1]");

        QTest::newRow("complete") << "complete" << "A.klt" << 0 << true << complete;
        QTest::newRow("missing Serie_Zijde_NR is added") << "no Serie_Zijde_NR" << "A.klt" << 0 << true << complete;
        QTest::newRow("only two relations: third added")
            << "no Rel_CD2Plaats" << "A.klt" << 0 << true << complete;
        QTest::newRow("no relations: all three added") << "no relations" << "A.klt" << 0 << true
                                                       << QStringLiteral("missing [] relations [Rel_CD2Song SerieNR>SerieNR, "
                                                                         "Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR]");
        QTest::newRow("foreign relation deleted") << "foreign relation" << "A.klt" << 0 << true << complete;
        QTest::newRow("rel_cd2song in lower case counts")
            << "rel_cd2song" << "A.klt" << 0 << true
            << QStringLiteral("missing [] relations [Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR, "
                              "rel_cd2song SerieNR>SerieNR]");
        QTest::newRow("Rel_CD2Song on the wrong field fails")
            << "Rel_CD2Song on Lied" << "A.klt" << 0 << false
            << QStringLiteral("missing [] relations [Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR, "
                              "Rel_CD2Song SerieNR>Lied]");
        QTest::newRow("duplicate SerieNR fails after one repair")
            << "duplicate SerieNR" << "A.klt" << 0 << false << repairedDuplicates.arg(", Rel_CD2Song SerieNR>SerieNR");
        // 0464 lacks owner write. The test expects 0464 | S_IWUSR = 0664 afterwards, with the
        // group and other bits unchanged.
        QTest::newRow("read-only file made writable, other bits kept") << "complete" << "A.klt" << 0464 << true << complete;
        // 0444 becomes 0644, and the missing index is still added.
        QTest::newRow("read-only file repaired too") << "no Serie_Zijde_NR" << "A.klt" << 0444 << true << complete;
        // A name starting with a dot is treated as a missing catalogue, so the missing index stays
        // missing.
        QTest::newRow("hidden file counts as missing, untouched")
            << "no Serie_Zijde_NR" << ".A.klt" << 0 << false
            << QStringLiteral("missing [Klanto.Serie_Zijde_NR] relations [Rel_CD2Song SerieNR>SerieNR, "
                              "Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR]");
        QTest::newRow("unique index dropped by SQL is made again") << "SerieNR dropped by SQL" << "A.klt" << 0 << true << complete;
        QTest::newRow("unique index dropped by SQL, duplicates: fails")
            << "SerieNR dropped by SQL, duplicates stored" << "A.klt" << 0 << false
            << QStringLiteral("missing [CdInfo.SerieNR] relations [Rel_CD2Song SerieNR>SerieNR, "
                              "Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR]");
        QTest::newRow("table dropped by SQL fails")
            << "Types dropped by SQL" << "A.klt" << 0 << false
            << QStringLiteral("missing [Types.TypeNR, Types.TypeText] relations [Rel_CD2Song SerieNR>SerieNR, "
                              "Rel_Type2CD TypeNR>TypeNR, Rel_CD2Plaats PlaatsNR>PlaatsNR]");
        // These three rows cannot be opened before or after the check, so the expected state is
        // the same.
        QTest::newRow("not a database") << "text file" << "A.klt" << 0 << false << "not openable";
        QTest::newRow("a folder") << "folder" << "A.klt" << 0 << false << "not openable";
        QTest::newRow("missing file") << "missing" << "A.klt" << 0 << false << "not openable";
    }
    void check()
    {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, passes);
        QFETCH(QString, after);

        // The path is built here instead of with newCatalogue because the text-file, folder and
        // missing setups must not create a catalogue.
        const QString path = testsupport::environment().newFolder(QStringLiteral("check")) + QLatin1Char('/') + name;
        if (setup == "text file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Lied;Uitvoerder\n");
        } else if (setup == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (setup != "missing") {
            CreateCatalogus(path);
            dao::Database db = openDb(path);
            setups().value(setup)(db);
            db.close();
        }
        // The text file's bytes are read before chmod and the check, so the test can show later
        // that the check did not rewrite them.
        const QByteArray textBefore = setup == "text file" ? [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }() : QByteArray();
        // Mode 0 keeps the permissions the file was created with.
        if (mode)
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);

        // Created immediately before the check so that only the check's messages are recorded. The
        // check is expected to show none, whether it passes or fails.
        Answers answers;
        QCOMPARE(CheckCatalogus(path), passes);
        QCOMPARE(answers.texts(), QStringList());

        if (mode) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Masking with 07777 keeps the permission and special bits and drops the file type
            // bits.
            QCOMPARE(int(st.st_mode & 07777), mode | S_IWUSR);
        }
        // A failing check must still leave the file in the expected state, for example with the
        // hidden file left untouched.
        QCOMPARE(stateOf(path), after);
        if (setup == "text file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), textBefore);
        }
        // A second check finds the same: nothing half-repaired remains to be done.
        QCOMPARE(CheckCatalogus(path), passes);
        // The state after the second check must match the first, so the first check left nothing
        // for a later check to change.
        QCOMPARE(stateOf(path), after);
    }

    // A read-only file that is no catalogue keeps its mode: the check leaves
    // every file it cannot prove a catalogue as it found it.
    void foreignFileKeepsItsMode_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("throughLink");
        // Each case uses a read-only file that the check must not count as a catalogue.
        QTest::newRow("text") << "text" << false;
        QTest::newRow("text, through a link") << "text" << true;
        QTest::newRow("another program's database") << "database" << false;
    }
    void foreignFileKeepsItsMode()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("foreign"));
        const QString real = folder + QStringLiteral("/real.txt");
        if (kind == "text") {
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Lied;Uitvoerder\n");
        } else {
            CreateCatalogus(real);
            QFile f(real);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(68)); // the application id: another program's file
            f.write(QByteArray(4, '\0'));
        }
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0444), 0);
        // Through a link, the check is given the symbolic link A.klt, while the mode is read from
        // the target file.
        const QString path = throughLink ? folder + QStringLiteral("/A.klt") : real;
        if (throughLink)
            QVERIFY(QFile::link(real, path));

        Answers answers;
        QVERIFY(!CheckCatalogus(path));
        QCOMPARE(answers.texts(), QStringList());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        // Still 0444, so the check did not add owner write to a file it could not prove to be a
        // catalogue.
        QCOMPARE(int(st.st_mode & 07777), 0444);
    }

    // What the check says of a file it cannot make fit, and what the rebuilt index holds back.
    void problemsNamed_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("problem"); // a part of what the check says; empty: passes
        QTest::newRow("unique index dropped by SQL") << "SerieNR dropped by SQL" << "";
        QTest::newRow("duplicates") << "SerieNR dropped by SQL, duplicates stored" << "duplicate keys";
        QTest::newRow("dropped table") << "Types dropped by SQL" << "'Types'";
    }
    void problemsNamed()
    {
        QFETCH(QString, setup);
        QFETCH(QString, problem);
        const QString path = catfix::newCatalogue(QStringLiteral("problems"));
        {
            dao::Database db = openDb(path);
            setups().value(setup)(db);
            db.close();
        }
        // The result is preset to a non-empty text, so an empty result proves that a passing check
        // cleared it.
        QString said = QStringLiteral("untouched");
        QCOMPARE(CheckCatalogus(path, &said), problem.isEmpty());
        // When a problem is expected, the check's text must contain the given fragment, such as
        // "duplicate keys" or the quoted table name.
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
        if (problem.isEmpty()) {
            // The index is in the file again: a second carrier of one serial number is refused.
            dao::Database db = openDb(path);
            addType(db, 0, "CD");
            addPlace(db, 0, "?");
            addCarrier(db, "C-1", "Een");
            // Stays 0 if the insert is accepted, which makes the following comparison fail.
            int refused = 0;
            try {
                // Inserts "c-1" through plain SQL next to "C-1". Refusal shows that the rebuilt
                // index is in the file, is unique, and ignores case.
                db.execute("INSERT INTO \"CdInfo\"(\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") VALUES('c-1', 'Twee', 0, 0)");
            } catch (const dao::Error &e) {
                refused = e.number();
            }
            QCOMPARE(refused, int(dao::err::Duplicate));
            // Exactly one index of that name must exist in the SQLite schema, so the check did not
            // create a duplicate.
            QCOMPARE(db.openRecordset("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'CdInfo.SerieNR'")
                         .value(0)
                         .toInt(),
                     1);
        }
    }

    // The check works on its own handle, beside an open catalogue of the same file.
    void checkLeavesTheOpenCatalogueAlone()
    {
        // The catalogue is opened through the global file name. The check then runs on the same
        // path while it is open.
        const QString path = catfix::newCatalogue(QStringLiteral("beside"));
        CatalogusFile = path;
        QVERIFY(OpenCatalogus());
        QVERIFY(CheckCatalogus(path));
        // After the check, the catalogue is still open and still readable, with place 0 giving
        // "?".
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(GetPlaatsText(0), QStringLiteral("?"));
        // Closed and forgotten so the next test starts with no catalogue open.
        resetCatalogue();
    }
};

// Expands to the test program's main function for this test class.
PLATORIX_TEST_MAIN(TestCatalogueCheck)
#include "tst_catalogue_check.moc"
