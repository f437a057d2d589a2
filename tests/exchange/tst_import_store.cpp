// The rows an import adds beside its songs: places and types numbered one
// above the highest, 1 in an empty table.

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "exchange/import_store.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QScopeGuard>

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
        QTest::newRow("free numbers below the highest stay free") << true << 8 << 6;
    }
    void newNumbers()
    {
        QFETCH(bool, filled);
        QFETCH(int, place);
        QFETCH(int, type);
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
        QCOMPARE(EnsurePlace(QStringLiteral("zolder")), place);
        const TypeLookup added = EnsureType(QStringLiteral("Cassette"));
        QCOMPARE(added.number, type);
        QVERIFY(added.added);
        QCOMPARE(GetPlaatsNr(QStringLiteral("Kelder")), place + 1);
        QCOMPARE(TypeNumber(QStringLiteral("Cassette")).value_or(-1), type);
    }
};

PLATORIX_TEST_MAIN(TestImportStore)
#include "tst_import_store.moc"
