/*
 * Checks the full schema of a newly created catalogue (its tables, fields, Boolean display
 * properties, indexes and relations) and tests the index and relation builders and the table rules
 * on it. Each test creates its catalogue with the fixture's newCatalogue or with CreateCatalogus,
 * opens it with openDb, compares the schemaOf and rowsOf listings with expected string lists, and
 * closes the database. The expected listing changes with the current language only through the
 * texts placed in the two value lists. Errors raised by writes arrive as dao::Error and are
 * compared by number.
 */
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/missing_index.h"

#include <QFile>

using namespace catfix;

namespace {

// Builds the fourteen property lines that follow a Boolean field of CdInfo in the schema listing.
// The two texts go into RowSource paired with the values 0 and -1, so arg("X", "Y") gives
// "0;X;-1;Y".
QStringList displayProperties(const QString &falseText, const QString &trueText)
{
    // The order of these lines matters, because the listing is compared as a whole list and not as
    // a set.
    return {
        QStringLiteral("    property ColumnWidth Integer -1"),
        QStringLiteral("    property ColumnOrder Integer 0"),
        QStringLiteral("    property ColumnHidden Boolean false"),
        QStringLiteral("    property DisplayControl Integer 111"),
        QStringLiteral("    property GUID Binary 3f003f003f003f003f003f0075003f00"),
        QStringLiteral("    property RowSourceType Text Value List"),
        QStringLiteral("    property RowSource Memo 0;%1;-1;%2").arg(falseText, trueText),
        QStringLiteral("    property BoundColumn Integer 1"),
        QStringLiteral("    property ColumnCount Integer 2"),
        QStringLiteral("    property ColumnHeads Boolean false"),
        QStringLiteral("    property ListRows Integer 8"),
        QStringLiteral("    property ListWidth Text 0"),
        QStringLiteral("    property LimitToList Boolean true"),
        QStringLiteral("    property ColumnWidths Text 0;3100"),
    };
}

// The complete schema of a new catalogue created while language `language` is current.
QStringList expectedSchema(int language)
{
    // The property lines sit right after the field they belong to: the texts numbered 350 and 307
    // follow Multi, and the texts numbered 102 and 101 follow Reeks. Relations come last, after
    // every table.
    return QStringList{
               QStringLiteral("table Klanto"),
               QStringLiteral("  field Lied Text 40 required"),
               QStringLiteral("  field Uitvoerder Text 40 zero-length"),
               QStringLiteral("  field Zijde Byte required"),
               QStringLiteral("  field NR Integer required"),
               QStringLiteral("  field Tijd Date/Time"),
               QStringLiteral("  field SerieNR Text 30 required"),
               QStringLiteral("  index Lied (Lied,Uitvoerder,SerieNR)"),
               QStringLiteral("  index Uitvoerder (Uitvoerder,Lied,SerieNR)"),
               QStringLiteral("  index SerieNR (SerieNR)"),
               QStringLiteral("  index Serie_Zijde_NR (SerieNR,Zijde,NR) unique"),
               QStringLiteral("table CdInfo"),
               QStringLiteral("  field SerieNR Text 30 required"),
               QStringLiteral("  field Titel Text 50 required"),
               QStringLiteral("  field TypeNR Long required"),
               QStringLiteral("  field Multi Boolean"),
           }
        + displayProperties(Texts::of(350, language), Texts::of(307, language))
        + QStringList{QStringLiteral("  field Reeks Boolean")}
        + displayProperties(Texts::of(102, language), Texts::of(101, language))
        + QStringList{
            QStringLiteral("  field Prijs Currency"),
            QStringLiteral("  field PlaatsNR Long required"),
            QStringLiteral("  field KoopDatum Date/Time"),
            QStringLiteral("  index Titel (Titel)"),
            QStringLiteral("  index Soort (TypeNR)"),
            QStringLiteral("  index SerieNR (SerieNR) unique"),
            QStringLiteral("table Types"),
            QStringLiteral("  field TypeNR Long required"),
            QStringLiteral("  field TypeText Text 15 required"),
            QStringLiteral("  field Omschrijving Text 50 zero-length"),
            QStringLiteral("  index TypeNR (TypeNR) unique"),
            QStringLiteral("  index TypeText (TypeText) unique"),
            QStringLiteral("table Plaatsen"),
            QStringLiteral("  field PlaatsText Text 15 required"),
            QStringLiteral("  field PlaatsNR Long required"),
            QStringLiteral("  field PlaatsOmschrijving Text 50 zero-length"),
            QStringLiteral("  index PlaatsText (PlaatsText) unique"),
            QStringLiteral("  index PlaatsNR (PlaatsNR) unique"),
            QStringLiteral("relation Rel_CD2Song CdInfo>Klanto SerieNR>SerieNR attributes 0"),
            QStringLiteral("relation Rel_Type2CD Types>CdInfo TypeNR>TypeNR attributes 0"),
            QStringLiteral("relation Rel_CD2Plaats Plaatsen>CdInfo PlaatsNR>PlaatsNR attributes 0"),
        };
}

} // namespace

// Every test makes a fresh catalogue under its own name, so no test depends on the state left by
// another.
class TestCatalogueSchema : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and before each of its data rows.
    void init() { initTest(); }

    // Each row gives the value that TaalNr takes while the catalogue is created.
    void newCatalogue_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Dutch") << 0;
        QTest::newRow("English") << 2;
    }
    // The value lists keep the language current at creation, whatever comes later.
    void newCatalogue()
    {
        QFETCH(int, language);
        // Only creation sees this language; resetting TaalNr to 0 before opening shows that the
        // value-list texts are stored in the file and not read again later.
        TaalNr = language;
        const QString path = catfix::newCatalogue(QStringLiteral("new"));
        TaalNr = 0;

        dao::Database db = openDb(path);
        QCOMPARE(schemaOf(db), expectedSchema(language));
        QCOMPARE(rowsOf(db), QStringList());
        // The database locale is the Dutch one for every row, whatever the language at creation.
        QCOMPARE(db.locale(), QString::fromLatin1(dao::dbLangDutch));
        db.close();
        // The creation must not have asked for any text number that the language file lacks.
        QVERIFY(missedTextNumbers().isEmpty());
    }

    // Running the index and relation builders again on a complete catalogue must change neither
    // the schema nor the data.
    void repeatedRepairChangesNothing()
    {
        const QString path = catfix::newCatalogue(QStringLiteral("repeat"));
        dao::Database db = openDb(path);
        // Rows go in first, so the comparison also shows that a repeated repair keeps the data.
        addType(db, 0, QStringLiteral("CD"));
        addPlace(db, 0, QStringLiteral("?"));
        addCarrier(db, QStringLiteral("A-1"), QStringLiteral("Alpha"));
        // Before and after are one concatenated list, so a difference in either part fails the
        // comparison.
        const QStringList before = schemaOf(db) + rowsOf(db);
        CreateIndexes(db);
        CreateRelations(db);
        QCOMPARE(schemaOf(db) + rowsOf(db), before);
        db.close();
    }

    // Duplicate serial numbers forbid one unique index; every other one is still made.
    void indexesDespiteDuplicates()
    {
        const QString path = catfix::newCatalogue(QStringLiteral("dupes"));
        dao::Database db = openDb(path);
        // Only this relation is removed before every index is stripped.
        db.deleteRelation(QStringLiteral("Rel_CD2Song"));
        for (const dao::TableDef &t : db.tableDefs())
            for (const dao::Index &i : t.indexes)
                testsupport::removeIndex(db, t.name, i.name);
        addType(db, 0, QStringLiteral("CD"));
        addPlace(db, 0, QStringLiteral("?"));
        addCarrier(db, QStringLiteral("A-1"), QStringLiteral("Alpha"));
        // "A-1" and "a-1" count as duplicates here: the expected list below has no CdInfo.SerieNR,
        // the unique index on the serial number. That leaves 10 of the 11 indexes in the listing
        // (Klanto 4, CdInfo 2 of 3, Types 2, Plaatsen 2).
        addCarrier(db, QStringLiteral("a-1"), QStringLiteral("Beta"));

        CreateIndexes(db);
        QStringList made;
        for (const dao::TableDef &t : db.tableDefs())
            for (const dao::Index &i : t.indexes)
                made << t.name + QLatin1Char('.') + i.name;
        // Sorted so that the comparison does not depend on the order of tables or indexes.
        made.sort();
        QCOMPARE(made, QStringList({"CdInfo.Soort", "CdInfo.Titel", "Klanto.Lied", "Klanto.SerieNR",
                                    "Klanto.Serie_Zijde_NR", "Klanto.Uitvoerder", "Plaatsen.PlaatsNR",
                                    "Plaatsen.PlaatsText", "Types.TypeNR", "Types.TypeText"}));
        db.close();
    }

    void replacesExistingFile_data()
    {
        // True when the file to replace is a catalogue with a row in it, false when it is plain
        // text.
        QTest::addColumn<bool>("catalogue");
        QTest::newRow("a catalogue with rows") << true;
        QTest::newRow("a text file") << false;
    }
    void replacesExistingFile()
    {
        QFETCH(bool, catalogue);
        const QString path = testsupport::environment().newFolder(QStringLiteral("replace")) + QStringLiteral("/A.klt");
        // The inner scopes release the database and the QFile, which closes on destruction, before
        // CreateCatalogus writes to the same path again.
        if (catalogue) {
            CreateCatalogus(path);
            dao::Database db = openDb(path);
            addType(db, 0, QStringLiteral("CD"));
            db.close();
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a catalogue\n");
        }
        // In both cases the new catalogue matches the language-0 schema and has no rows, so
        // nothing of the old file survives.
        CreateCatalogus(path);
        dao::Database db = openDb(path);
        QCOMPARE(schemaOf(db), expectedSchema(0));
        QCOMPARE(rowsOf(db), QStringList());
        db.close();
    }

    // The required and zero-length settings and the relations, as a user's writes meet them.
    void rulesOfTheTables_data()
    {
        QTest::addColumn<QString>("write");
        // The other expected numbers are dao::err codes, cast to int so that they compare with
        // dao::Error::number().
        QTest::addColumn<int>("error"); // 0: accepted; 3315: empty text not allowed
        // The schema marks Uitvoerder zero-length, and this is the only empty-text row that is
        // accepted.
        QTest::newRow("song with empty performer") << "song performer ''" << 0;
        QTest::newRow("song with empty title") << "song title ''" << 3315;
        QTest::newRow("carrier with empty serial number") << "carrier serie ''" << 3315;
        QTest::newRow("carrier with empty title") << "carrier title ''" << 3315;
        QTest::newRow("song of a missing carrier") << "song of missing carrier" << int(dao::err::ParentRequired);
        // The expected Duplicate shows the unique Serie_Zijde_NR index treating "a-1" as the
        // existing "A-1" with side 1 and number 1.
        QTest::newRow("song on a taken side and number") << "song twice" << int(dao::err::Duplicate);
        QTest::newRow("carrier that still has songs deleted") << "delete carrier" << int(dao::err::ReferencedByChild);
        QTest::newRow("type that a carrier names deleted") << "delete type" << int(dao::err::ReferencedByChild);
        QTest::newRow("place that a carrier names deleted") << "delete place" << int(dao::err::ReferencedByChild);
    }
    void rulesOfTheTables()
    {
        QFETCH(QString, write);
        QFETCH(int, error);
        const QString path = catfix::newCatalogue(QStringLiteral("rules"));
        dao::Database db = openDb(path);
        addType(db, 0, QStringLiteral("CD"));
        addPlace(db, 0, QStringLiteral("?"));
        addCarrier(db, QStringLiteral("A-1"), QStringLiteral("Alpha"));
        // Each table now holds one row, and the song ties the carrier to Klanto while the carrier
        // ties the type and the place to CdInfo. Every delete row below therefore meets a
        // relation.
        addSong(db, QStringLiteral("A-1"), 1, 1, QStringLiteral("Song"), QStringLiteral("Alfa"));

        // Deletes the record the freshly opened recordset stands on, which is the table's only row
        // at this point.
        auto deleteFirst = [&db](const char *table) {
            dao::Recordset rs = db.openTable(QString::fromLatin1(table));
            rs.deleteRecord();
        };
        // Stays 0 when the write throws no dao::Error, which is the "accepted" value in the data.
        int got = 0;
        try {
            if (write == "song performer ''")
                addSong(db, QStringLiteral("A-1"), 1, 2, QStringLiteral("Song"), QStringLiteral(""));
            else if (write == "song title ''")
                addSong(db, QStringLiteral("A-1"), 1, 2, QStringLiteral(""), QStringLiteral("Alfa"));
            else if (write == "carrier serie ''")
                addCarrier(db, QStringLiteral(""), QStringLiteral("Beta"));
            else if (write == "carrier title ''")
                addCarrier(db, QStringLiteral("B-1"), QStringLiteral(""));
            else if (write == "song of missing carrier")
                addSong(db, QStringLiteral("Z-9"), 1, 1, QStringLiteral("Song"), QStringLiteral("Alfa"));
            else if (write == "song twice")
                addSong(db, QStringLiteral("a-1"), 1, 1, QStringLiteral("Other"), QStringLiteral("Beta"));
            else if (write == "delete carrier")
                deleteFirst("CdInfo");
            else if (write == "delete type")
                deleteFirst("Types");
            else if (write == "delete place")
                deleteFirst("Plaatsen");
            else
                QFAIL("unknown write");
        } catch (const dao::Error &e) {
            got = e.number();
        }
        // The database is closed before the comparison, because a failing QCOMPARE returns from
        // the function early.
        db.close();
        QCOMPARE(got, error);
    }
};

PLATORIX_TEST_MAIN(TestCatalogueSchema)
#include "tst_catalogue_schema.moc"
