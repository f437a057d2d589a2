// The search statement over a small catalogue: which songs each kind of
// condition finds, and what never reaches the SQL text.

#include "catalogue/catalogue_state.h"
#include "main_window/list_format.h"
#include "platform/db/dao.h"
#include "platform/listview/list_view.h"
#include "search/search_query.h"
#include "shared/taal.h"
#include "tests/search/search_fixture.h"
#include "tests/support/test_support.h"

#include <QLocale>
#include <QScopeGuard>

using namespace searchfix;

namespace {

QStringList keysOf(const QList<ResultRowData> &results)
{
    QStringList keys;
    for (const ResultRowData &r : results)
        keys << QStringLiteral("%1/%2/%3").arg(r.serie).arg(r.zijde.toInt()).arg(r.nr.toInt());
    keys.sort();
    return keys;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

const QString kYes = QStringLiteral("Ja");

} // namespace

class TestSearchQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<mwfix::Catalogue> c_;

    // The rows as the search window reads them.
    QList<ResultRowData> search(const SearchRows &rows)
    {
        const BuiltSearch built = BuildSearchStatement(rows, kYes);
        if (!built.statement)
            qFatal("no statement");
        return ReadResultRows(CatalogusDB, *built.statement, CellFormat(kYes, QStringLiteral("Nee")));
    }

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        TaalNr = 0;
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Search"));
        build(*c_);
        c_->open();
    }

    void cleanupTestCase()
    {
        CloseCatalogus();
        c_.reset();
    }

    void conditions_data()
    {
        QTest::addColumn<SearchRows>("rows");
        QTest::addColumn<QStringList>("found");
        const QStringList all = kA1 + kB2 + kC3;

        QTest::newRow("no condition: every song") << SearchRows{} << all;
        // "=" on text: "*" and "?" are the only wildcards.
        QTest::newRow("= with *") << rows({{1, text(OpEqual, "Dan*")}}) << QStringList{"A1/1/1"};
        QTest::newRow("= with ?") << rows({{1, text(OpEqual, "Song ?")}}) << QStringList{"B2/1/2"};
        QTest::newRow("= without wildcard is the whole text") << rows({{1, text(OpEqual, "Song")}}) << QStringList{};
        QTest::newRow("= literal %") << rows({{1, text(OpEqual, "100%*")}}) << QStringList{"A1/2/1"};
        QTest::newRow("= literal _") << rows({{1, text(OpEqual, "_under")}}) << QStringList{"B2/3/1"};
        QTest::newRow("= with '") << rows({{1, text(OpEqual, "Rock 'n' Roll")}}) << QStringList{"B2/6/1"};
        QTest::newRow("= [Live] is no character class") << rows({{1, text(OpEqual, "*[Live]")}})
                                                        << QStringList{"B2/1/1"};
        QTest::newRow("= literal backslash") << rows({{2, text(OpEqual, "AC\\DC")}}) << QStringList{"B2/3/1"};
        // Case for all of Unicode, accents count: as the catalogue's collation.
        QTest::newRow("abba finds ABBA and Abba") << rows({{2, text(OpEqual, "abba")}})
                                                  << QStringList{"A1/1/1", "A1/1/2"};
        QTest::newRow("émile finds Émile, not Emile") << rows({{2, text(OpEqual, "émile")}})
                                                      << QStringList{"A1/2/1"};
        QTest::newRow("emile finds Emile, not Émile") << rows({{2, text(OpEqual, "EMILE")}})
                                                      << QStringList{"A1/2/2"};
        QTest::newRow("between on text sorts É with E") << rows({{2, text(OpBetween, "e", "f")}})
                                                        << QStringList{"A1/2/1", "A1/2/2"};
        QTest::newRow("< on text by the collation") << rows({{2, text(OpLess, "b")}})
                                                    << QStringList{"A1/1/1", "A1/1/2", "B2/3/1"};
        QTest::newRow("<> on text ignores case") << rows({{2, text(OpNotEqual, "nobody")}}) << kA1 + kB2;
        QTest::newRow("like either") << rows({{2, text(OpLikeEither, "abba", "Prince")}})
                                     << QStringList{"A1/1/1", "A1/1/2", "B2/1/1"};
        QTest::newRow("like either with *") << rows({{2, text(OpLikeEither, "The*", "x")}})
                                            << QStringList{"B2/5/1", "B2/6/1"};
        // Numbers.
        QTest::newRow("between is inclusive") << rows({{3, text(OpBetween, "2", "5")}})
                                              << QStringList{"A1/2/1", "A1/2/2", "B2/3/1", "B2/5/1"};
        QTest::newRow("outside") << rows({{3, text(OpOutside, "2", "5")}})
                                 << sorted({"A1/1/1", "A1/1/2", "B2/1/1", "B2/1/2", "B2/6/1", "C3/1/2345",
                                            "C3/1/12345", "C3/100/1"});
        QTest::newRow("side from 100") << rows({{3, text(OpGreaterOrEqual, "100")}}) << QStringList{"C3/100/1"};
        QTest::newRow("number 12345") << rows({{4, text(OpEqual, "12345")}}) << QStringList{"C3/1/12345"};
        QTest::newRow("empty first number reads 0") << rows({{4, text(OpGreater, "")}}) << all;
        // Prices as the catalogue stores them.
        QTest::newRow("price = 0.57") << rows({{12, text(OpEqual, "0.57")}}) << kA1;
        QTest::newRow("price between 1.005 and 1.005") << rows({{12, text(OpBetween, "1.005", "1.005")}}) << kB2;
        QTest::newRow("price < 1.005") << rows({{12, text(OpLess, "1.005")}}) << kA1;
        QTest::newRow("price <> excludes no price") << rows({{12, text(OpNotEqual, "0.57")}}) << kB2;
        // Times to the second.
        QTest::newRow("time =") << rows({{5, timed(OpEqual, QTime(0, 3, 30))}}) << QStringList{"A1/2/1"};
        QTest::newRow("time <> excludes no time") << rows({{5, timed(OpNotEqual, QTime(0, 4, 0))}})
                                                  << QStringList{"A1/1/1", "A1/1/2", "A1/2/1", "B2/3/1"};
        // Yes/no: the flag as stored (a flag written empty is stored as no).
        QTest::newRow("series <> yes") << rows({{10, listed(OpYesNoNotEqual, 0, kYes)}}) << kB2 + kC3;
        QTest::newRow("several performers = no") << rows({{11, listed(OpYesNoEqual, 1, "Nee")}}) << kA1 + kC3;
        // Dates: an unticked picker is Null and matches nothing.
        QTest::newRow("date between, inclusive")
            << rows({{14, dated(OpBetween, QDate(2001, 2, 3), QDate(2001, 2, 5))}}) << kA1 + kB2;
        QTest::newRow("date between, one bound unticked") << rows({{14, dated(OpBetween, QDate(2001, 2, 1))}})
                                                          << QStringList{};
        QTest::newRow("date outside, first unticked") << rows({{14, dated(OpOutside, QDate(), QDate(2001, 2, 4))}})
                                                      << kB2;
        QTest::newRow("date <> excludes no date") << rows({{14, dated(OpNotEqual, QDate(2001, 2, 3))}}) << kB2;
        QTest::newRow("date >, first unticked") << rows({{14, dated(OpGreater, QDate())}}) << QStringList{};
        QTest::newRow("date <=, first unticked") << rows({{14, dated(OpLessOrEqual, QDate())}}) << QStringList{};
        // Lists: the chosen name as it stands, and empty descriptions.
        QTest::newRow("type CD* is that name") << rows({{9, listed(OpEqual, 1, "CD*")}}) << kC3;
        QTest::newRow("place like either") << rows({{13, listed(OpLikeEither, 0, "?", 2, "Zolder")}}) << kB2 + kC3;
        QTest::newRow("type description <> excludes none") << rows({{6, text(OpNotEqual, "compact disc")}}) << kB2;
        // Rows combine with And.
        QTest::newRow("two rows") << rows({{1, text(OpEqual, "*")}, {7, text(OpEqual, "live*")}}) << kB2;
        QTest::newRow("rows without operator leave no trace")
            << rows({{1, text(-1, "nothing")}, {3, text(OpLess, "2")}, {12, text(-1, "x")}})
            << sorted({"A1/1/1", "A1/1/2", "B2/1/1", "B2/1/2", "C3/1/2345", "C3/1/12345"});
    }

    void conditions()
    {
        QFETCH(SearchRows, rows);
        QFETCH(QStringList, found);
        QCOMPARE(keysOf(search(rows)), sorted(found));
    }

    // A whole second as the song editor stores it (a fraction of a day) is
    // found by that second, also where the fraction times 86,400 lands just
    // below the whole number, as it does for about one second in fifteen.
    void timesAsTheEditorStoresThem()
    {
        mwfix::Catalogue times(QStringLiteral("Times"));
        QList<mwfix::Song> songs;
        QList<int> below;
        for (int second = 0; second < 600; ++second) {
            const QVariant stored = mwfix::tijd(0, second / 60, second % 60);
            if (stored.toDouble() * 86400 < second)
                below << second;
            songs << mwfix::Song{1, second + 1, QStringLiteral("S%1").arg(second), QStringLiteral("P"), stored};
        }
        QVERIFY(below.size() > 10);
        times.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        times.carrier({QStringLiteral("T"), QStringLiteral("Tijden"), 0, 0, QVariant(), QVariant(), false, false, songs});
        times.open();
        const auto back = qScopeGuard([this] { c_->open(); });
        for (int second : below) {
            const QTime t = QTime(0, 0).addSecs(second);
            QCOMPARE(keysOf(search(rows({{5, timed(OpEqual, t)}}))), QStringList{QStringLiteral("T/1/%1").arg(second + 1)});
            QCOMPARE(search(rows({{5, timed(OpBetween, t, t)}})).size(), 1);
            QCOMPARE(search(rows({{5, timed(OpLess, t)}})).size(), second);
        }
    }

    // Values travel as parameters only; the SQL comes from positions.
    void valuesNeverInTheStatement()
    {
        const QString hostile = QStringLiteral("x'); DELETE FROM \"Klanto\"; --");
        const SearchRows r = rows({{1, text(OpEqual, hostile)}, {7, text(OpLikeEither, hostile, "Zz9")}});
        const BuiltSearch built = BuildSearchStatement(r, kYes);
        QVERIFY(built.statement);
        QVERIFY(!built.statement->sql.contains(QStringLiteral("DELETE")));
        QVERIFY(!built.statement->sql.contains(QStringLiteral("Zz9")));
        QCOMPARE(built.statement->params.size(), 3);
        QVERIFY(search(r).isEmpty());
        QCOMPARE(search({}).size(), 12);

        // The operator texts of the language play no part.
        const int taal = TaalNr;
        TaalNr = 0;
        const QString dutch = BuildSearchStatement(rows({{3, text(OpOutside, "1", "2")}}), kYes).statement->sql;
        TaalNr = 2;
        const QString english = BuildSearchStatement(rows({{3, text(OpOutside, "1", "2")}}), kYes).statement->sql;
        TaalNr = taal;
        QCOMPARE(dutch, english);
    }

    // What the engine would refuse is caught before the statement.
    void valuesThatAreNoNumber_data()
    {
        QTest::addColumn<SearchRows>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("which");
        QTest::newRow("second side not a number") << rows({{3, text(OpBetween, "1", "x")}}) << 3 << 2;
        QTest::newRow("first of between empty") << rows({{4, text(OpBetween, "", "4")}}) << 4 << 1;
        QTest::newRow("price with a comma") << rows({{12, text(OpOutside, "1", "1,5")}}) << 12 << 2;
        QTest::newRow("empty price") << rows({{12, text(OpLess, "")}}) << 12 << 1;
        QTest::newRow("price beyond the currency") << rows({{12, text(OpLess, "1e300")}}) << 12 << 1;
        QTest::newRow("later row") << rows({{1, text(OpEqual, "a")}, {12, text(OpEqual, "abc")}}) << 12 << 1;
    }
    void valuesThatAreNoNumber()
    {
        QFETCH(SearchRows, rows);
        QFETCH(int, row);
        QFETCH(int, which);
        const BuiltSearch built = BuildSearchStatement(rows, kYes);
        QVERIFY(!built.statement);
        QCOMPARE(built.problem.row, row);
        QCOMPARE(built.problem.which, which);
    }

    void cells_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("cells");
        const QString dp = QLocale().decimalPoint();
        const QChar ds = DateSeparator();
        const QChar ts = TimeSeparator();
        QTest::newRow("price 0.57, date, series")
            << "A1/2/1"
            << QStringList{"100% Pure", "Émile", " 2", "   1", "00" + QString(ts) + "03" + ts + "30", "Compact disc",
                           "Abba Gold", "A1", "CD", "Ja", "Nee", "0" + dp + "57", "Kast A",
                           "03" + QString(ds) + "02" + ds + "2001"};
        QTest::newRow("price 1.005, no time")
            << "B2/5/1"
            << QStringList{"Xunder", "X", " 5", "   1", "", "Langspeelplaat", "Live Album", "B2", "LP", "Nee", "Ja",
                           "1" + dp + "005", "Zolder", "05" + QString(ds) + "02" + ds + "2001"};
        QTest::newRow("side 100 and number 12345 cut, nothing else")
            << "C3/100/1"
            << QStringList{"Side hundred", "Nobody", "00", "   1", "", "", "Odd Numbers", "C3", "CD*", "Nee", "Nee",
                           "", "?", ""};
        QTest::newRow("number 12345 shows its last four")
            << "C3/1/12345"
            << QStringList{"Big number", "Nobody", " 1", "2345", "", "", "Odd Numbers", "C3", "CD*", "Nee", "Nee", "",
                           "?", ""};
    }
    void cells()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, cells);
        for (const ResultRowData &r : search({}))
            if (QStringLiteral("%1/%2/%3").arg(r.serie).arg(r.zijde.toInt()).arg(r.nr.toInt()) == key) {
                QCOMPARE(r.cells(), cells);
                QCOMPARE(r.nr.toInt(), key.section('/', 2).toInt()); // the key itself is whole
                return;
            }
        QFAIL("song not found");
    }

    // A carrier's cells are made once for all its songs: carriers of one type
    // and place still show their own, whatever order their songs arrive in.
    void carriersOfOneTypeAndPlace()
    {
        dao::Database &db = CatalogusDB;
        db.beginTrans();
        const auto undo = qScopeGuard([&] { db.rollback(); });
        dao::Recordset carriers = db.openTable(QStringLiteral("CdInfo"));
        carriers.addNew();
        carriers.setValue(QStringLiteral("SerieNR"), QStringLiteral("D4"));
        carriers.setValue(QStringLiteral("Titel"), QStringLiteral("Abba Silver"));
        carriers.setValue(QStringLiteral("TypeNR"), 0); // as A1
        carriers.setValue(QStringLiteral("PlaatsNR"), 1);
        carriers.setValue(QStringLiteral("Prijs"), 2.5);
        carriers.setValue(QStringLiteral("Reeks"), false);
        carriers.setValue(QStringLiteral("Multi"), true);
        carriers.update();
        for (int nr : {1, 2})
            db.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\")"
                                      " VALUES (?, 'Abba', 1, ?, 'D4')"),
                       {QStringLiteral("Silver %1").arg(nr), nr});
        const QString dp = QLocale().decimalPoint();
        const QChar ds = DateSeparator();
        const QStringList a1{"Compact disc", "Abba Gold", "A1", "CD", "Ja", "Nee", "0" + dp + "57", "Kast A",
                             "03" + QString(ds) + "02" + ds + "2001"};
        const QStringList d4{"Compact disc", "Abba Silver", "D4", "CD", "Nee", "Ja", "2" + dp + "5", "Kast A", ""};
        // Every order of arrival: by title, performer and carrier, each way round.
        for (const char *order : {"\"Lied\"", "\"Lied\" DESC", "\"Uitvoerder\", \"SNR\" DESC", "\"SNR\""}) {
            const BuiltSearch built = BuildSearchStatement(rows({{2, text(OpEqual, "abba")}}), kYes);
            QVERIFY(built.statement);
            SearchStatement ordered = *built.statement;
            ordered.sql += QStringLiteral(" ORDER BY ") + QLatin1String(order);
            const QList<ResultRowData> found = ReadResultRows(db, ordered, CellFormat(kYes, QStringLiteral("Nee")));
            QCOMPARE(found.size(), 4);
            for (const ResultRowData &r : found) {
                const bool silver = r.cells().first().startsWith(QLatin1String("Silver"));
                QCOMPARE(r.cells().mid(5), silver ? d4 : a1);
                QCOMPARE(r.serie, silver ? QStringLiteral("D4") : QStringLiteral("A1"));
            }
        }
    }

    // The result list takes its rows already in order, so that order must be
    // the one its own sort gives: the catalogue's comparison (accents count,
    // case does not), ties in arrival order in both directions; also for rows
    // that arrive in that order already, or in its reverse, as an index gives them.
    void resultOrderAsTheListSorts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("arrival"); // 0 as they come, 1 rising, -1 falling
        for (int arrival : {0, 1, -1})
            for (int column : {0, 1, 2})
                for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                    QTest::addRow("column %d %s, arriving %s", column, order == Qt::AscendingOrder ? "up" : "down",
                                  arrival == 0 ? "unsorted" : arrival > 0 ? "rising" : "falling")
                        << column << int(order) << arrival;
    }
    void resultOrderAsTheListSorts()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(int, arrival);
        QList<QStringList> cells{
            {"abba", "Émile", " 2"}, {"ABBA", "Emile", "10"}, {"Été", "emile", " 2"}, {"ete", "Zoë", ""},
            {"Abba", "Émile", " 1"}, {"été", "zoe", "10"},    {"", "Ĳs", " 2"},      {"IJs", "ijs", ""},
        };
        if (arrival != 0) {
            // Arriving sorted on the column, each run of equal texts in some order of its own.
            const QList<int> sorted =
                ResultOrder(cells, column, arrival > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
            QList<QStringList> arriving;
            for (int i : sorted)
                arriving << cells.at(i);
            cells = arriving;
        }
        platform::ListView list;
        for (int c = 0; c < 4; ++c)
            list.addColumn(QString::number(c));
        for (int i = 0; i < cells.size(); ++i)
            list.addRow(cells.at(i) + QStringList{QString::number(i)});
        list.setSortKey(column);
        list.setSortOrder(Qt::SortOrder(order));
        list.sort();
        QList<int> expected;
        for (int r = 0; r < list.rowCount(); ++r)
            expected << list.text(r, 3).toInt();
        QCOMPARE(ResultOrder(cells, column, Qt::SortOrder(order)), expected);
    }

    // Progress is heard while rows arrive: the rows the conditions find
    // (with their values), not the whole table, read once and in order.
    void progressWhileRowsArrive()
    {
        dao::Database &db = CatalogusDB;
        db.beginTrans();
        const auto undo = qScopeGuard([&] { db.rollback(); });
        for (int i = 1; i <= 2500; ++i)
            db.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\")"
                                      " VALUES (?, ?, 7, ?, 'C3')"),
                       {QStringLiteral("Bulk %1").arg(i), QStringLiteral("Nobody"), i});
        const BuiltSearch built = BuildSearchStatement(rows({{1, text(OpEqual, "bulk*")}}), kYes);
        QVERIFY(built.statement);
        QList<int> heard;
        const QList<ResultRowData> found = ReadResultRows(
            db, *built.statement, CellFormat(kYes, QStringLiteral("Nee")), [&](int done) { heard.append(done); });
        QCOMPARE(found.size(), 2500);
        QCOMPARE(heard, (QList<int>{1024, 2048}));
        QCOMPARE(found.first().cells().first(), QStringLiteral("Bulk 1"));
        QCOMPARE(found.last().cells().first(), QStringLiteral("Bulk 2500"));
    }

    void likePatterns()
    {
        QCOMPARE(LikePatternFromWildcards("a*b?c%d_e\\f[g]"), QStringLiteral("a%b_c\\%d\\_e\\\\f[g]"));
        QCOMPARE(LikePatternLiteral("a*b?c%d_e\\f"), QStringLiteral("a*b?c\\%d\\_e\\\\f"));
    }
};

PLATORIX_TEST_MAIN(TestSearchQuery)
#include "tst_search_query.moc"
