// The rows an import adds beside its songs: places and types numbered one
// above the highest, 1 in an empty table.

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "exchange/import_store.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QScopeGuard>

// Each test builds its own catalogue and closes it through a scope guard, so the catalogue is
// closed even when a QCOMPARE returns early.
class TestImportStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { mwfix::openLanguageFile(); }

    void newNumbers_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("type");
        QTest::newRow("empty tables") << false << 1 << 1;
        // With types 0 and 5 and places 0 and 7, the new numbers are 5 + 1 = 6 and 7 + 1 = 8, so
        // the free numbers 1 to 4 and 1 to 6 are never used.
        QTest::newRow("free numbers below the highest stay free") << true << 8 << 6;
    }
    void newNumbers()
    {
        QFETCH(bool, filled);
        QFETCH(int, place);
        QFETCH(int, type);
        // Counts across data rows so that each row opens a catalogue under its own name: numbers1,
        // numbers2.
        static int n = 0;
        mwfix::Catalogue c(QStringLiteral("numbers%1").arg(++n));
        if (filled)
            c.type(0, QStringLiteral("CD")).type(5, QStringLiteral("LP")).place(0, QStringLiteral("?")).place(7, QStringLiteral("Kast"));
        c.open();
        const auto closing = qScopeGuard([] { CloseCatalogus(); });
        if (!filled) // a new catalogue holds the place "?"
            CatalogusDB.execute(QStringLiteral("DELETE FROM \"Plaatsen\""));
        QCOMPARE(EnsurePlace(QStringLiteral("Zolder")), place);
        QCOMPARE(EnsurePlace(QStringLiteral("Kelder")), place + 1);
        // The lower-case name finds Zolder's row, so the lookup ignores case and adds nothing.
        QCOMPARE(EnsurePlace(QStringLiteral("zolder")), place);
        // The returned lookup carries both the number and whether a row was added.
        const TypeLookup added = EnsureType(QStringLiteral("Cassette"));
        QCOMPARE(added.number, type);
        QVERIFY(added.added);
        // The numbers are read back through the ordinary lookups, not through the Ensure
        // functions.
        QCOMPARE(GetPlaatsNr(QStringLiteral("Kelder")), place + 1);
        QCOMPARE(TypeNumber(QStringLiteral("Cassette")).value_or(-1), type);
    }

    // Place 0 ("?") is a place like any other: named, it is found, not added again.
    void placeNumberZeroFound()
    {
        mwfix::Catalogue c(QStringLiteral("placeZero"));
        c.place(0, QStringLiteral("?")).place(3, QStringLiteral("Kast"));
        c.open();
        const auto closing = qScopeGuard([] { CloseCatalogus(); });
        qint32 found = -1;
        QVERIFY_THROWS_NO_EXCEPTION(found = EnsurePlace(QStringLiteral("?")));
        QCOMPARE(found, 0);
        QCOMPARE(EnsurePlace(QStringLiteral("Kast")), 3);
        // Only 0 and 3 remain, so naming "?" added no row.
        dao::Recordset places = CatalogusDB.openRecordset(QStringLiteral("SELECT \"PlaatsNR\" FROM \"Plaatsen\" ORDER BY 1"));
        QList<int> numbers;
        for (; !places.eof(); places.moveNext())
            numbers << places.value(0).toInt();
        QCOMPARE(numbers, (QList<int>{0, 3}));
    }

    // A song without a time stays without one; a time of 0 is a time.
    void songTimeStoredAsRead_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::addColumn<double>("tijd");
        // With timed false, Tijd is never assigned; the 0.0 in this row is not used.
        QTest::newRow("no time") << false << 0.0;
        QTest::newRow("a time of 0") << true << 0.0;
        QTest::newRow("0.57 day") << true << 0.57;
    }
    void songTimeStoredAsRead()
    {
        QFETCH(bool, timed);
        QFETCH(double, tijd);
        static int n = 0;
        mwfix::Catalogue c(QStringLiteral("times%1").arg(++n));
        c.open();
        const auto closing = qScopeGuard([] { CloseCatalogus(); });
        ExportRegel row;
        row.Lied = QStringLiteral("Intro");
        row.Zijde = 1;
        row.NR = 1;
        row.Titel = QStringLiteral("Live");
        row.SerieNR = QStringLiteral("L-1");
        if (timed)
            row.Tijd = tijd;
        AddCarrier(row, 0, 0);
        // For the first song of a new catalogue this must report that the song was added.
        QVERIFY(AddSongUnlessPresent(row));
        dao::Recordset songs = CatalogusDB.openRecordset(QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\""));
        QVERIFY(!songs.eof());
        const QVariant stored = songs.value(0);
        // An unset time is stored as NULL, while a time of 0 is stored as the number 0.
        QCOMPARE(stored.isNull(), !timed);
        if (timed)
            QCOMPARE(stored.toDouble(), tijd);
    }
};

PLATORIX_TEST_MAIN(TestImportStore)
#include "tst_import_store.moc"
