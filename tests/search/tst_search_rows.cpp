// The condition rows as plain state: the check before a search and the key
// rule of the side and number boxes.

#include "search/search_rows.h"
#include "shared/taal.h"
#include "tests/search/search_fixture.h"
#include "tests/support/test_support.h"

using namespace searchfix;

// Registering these types lets the data tables below carry InputRef and lists of it as QTest
// columns and read them back with QFETCH.
Q_DECLARE_METATYPE(QList<InputRef>)
Q_DECLARE_METATYPE(InputRef)

class TestSearchRows : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test function; operatorLists compares against GetTaalTekst, which
    // reads these texts.
    void initTestCase() { mwfix::openLanguageFile(); }

    void check_data()
    {
        QTest::addColumn<SearchRows>("rows");
        QTest::addColumn<int>("result");
        // Each InputRef is {row, input}, where input 1 is the first value and input 2 is the
        // second.
        QTest::addColumn<QList<InputRef>>("marked");
        QTest::addColumn<InputRef>("focus");

        QTest::newRow("nothing chosen") << SearchRows{} << 0 << QList<InputRef>{} << InputRef{};
        // Rows are marked in row order, but the result and the focus take the last incomplete row:
        // 7, not 2.
        QTest::newRow("rows 2 and 7 incomplete")
            << rows({{2, text(OpLess, "")}, {7, text(OpEqual, "")}}) << 7 << QList<InputRef>{{2, 1}, {7, 1}}
            << InputRef{7, 1};
        QTest::newRow("side < without a value") << rows({{3, text(OpLess, "", "left")}}) << 3
                                                << QList<InputRef>{{3, 1}} << InputRef{3, 1};
        QTest::newRow("between missing its second") << rows({{3, text(OpBetween, "1", "")}}) << 3
                                                    << QList<InputRef>{{3, 2}} << InputRef{3, 2};
        // Both inputs of row 1 are empty, so both are marked, and the focus goes to the later one,
        // input 2.
        QTest::newRow("between missing both: focus on the second")
            << rows({{1, text(OpBetween, "", "")}}) << 1 << QList<InputRef>{{1, 1}, {1, 2}} << InputRef{1, 2};
        QTest::newRow("yes/no without a value") << rows({{10, listed(OpYesNoEqual, -1, "")}}) << 10
                                                << QList<InputRef>{{10, 1}} << InputRef{10, 1};
        QTest::newRow("place between missing the second")
            << rows({{13, listed(OpBetween, 0, "?", -1, "")}}) << 13 << QList<InputRef>{{13, 2}} << InputRef{13, 2};
        // The time row 5 and the date row 14 pass even with a midnight time or an empty date.
        QTest::newRow("pickers never fail") << rows({{5, timed(OpBetween, QTime(0, 0))}, {14, dated(OpOutside, {})}})
                                            << 0 << QList<InputRef>{} << InputRef{};
        // A single space counts as a value, so the check does not trim text.
        QTest::newRow("a blank is a value") << rows({{8, text(OpEqual, " ")}}) << 0 << QList<InputRef>{}
                                            << InputRef{};
    }
    void check()
    {
        QFETCH(SearchRows, rows);
        QFETCH(int, result);
        QFETCH(QList<InputRef>, marked);
        QFETCH(InputRef, focus);
        // VeldenOK may change the rows it is given (see tidying); here rows is a copy, so only the
        // outcome is compared.
        const CheckOutcome out = VeldenOK(rows);
        QCOMPARE(out.result, result);
        QCOMPARE(out.marked, marked);
        QCOMPARE(out.focus, focus);
    }

    // What the check removes.
    void tidying()
    {
        // Rows with operator -1 lose their values, and a one-value operator loses its second
        // value. For example, row 3 with OpLess keeps "1" and drops "9".
        SearchRows r = rows({{1, text(-1, "a", "b")},
                             {3, text(OpLess, "1", "9")},
                             {5, timed(-1, QTime(0, 3), QTime(0, 4))},
                             {9, listed(OpEqual, 0, "CD", 1, "LP")},
                             {13, listed(-1, 1, "Kast A", 2, "Zolder")},
                             {14, dated(-1, QDate(2001, 1, 1), QDate(2002, 1, 1))},
                             {12, text(OpOutside, "1", "2")}});
        // The result is still 0: values left in rows without an operator are cleared, not flagged.
        QCOMPARE(VeldenOK(r).result, 0);
        // The rows are zero-based, so r[0] is row 1 and r[12] is row 13.
        QCOMPARE(r[0].text1, QString());
        QCOMPARE(r[0].text2, QString());
        QCOMPARE(r[2].text1, QStringLiteral("1"));
        QCOMPARE(r[2].text2, QString()); // a one-value operator drops the second
        // A cleared time goes back to midnight, while a cleared date becomes invalid (see the date
        // check below).
        QCOMPARE(r[4].time1, QTime(0, 0));
        QCOMPARE(r[4].time2, QTime(0, 0));
        QCOMPARE(r[8].list1, 0);
        QCOMPARE(r[8].list2, -1);
        QCOMPARE(r[12].list1, -1);
        QCOMPARE(r[12].list2, -1);
        QVERIFY(!r[13].date1.isValid() && !r[13].date2.isValid());
        // OpOutside takes two values, so row 12 keeps its second value.
        QCOMPARE(r[11].text2, QStringLiteral("2"));
    }

    void numberKeys_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // NumberBoxKey returns the key to let through, or 0 to swallow it. Row 3 holds two digits
        // and row 4 holds four.
        QTest::newRow("digit") << 3 << "1" << 0 << int('2') << int('2');
        QTest::newRow("third side digit") << 3 << "12" << 0 << int('3') << 0;
        // With one character selected, "12" gives 2 − 1 + 1 = 2 digits, which fits, where the
        // unselected case above would reach 3.
        QTest::newRow("replacing a selected digit") << 3 << "12" << 1 << int('3') << int('3');
        QTest::newRow("letter") << 3 << "" << 0 << int('a') << 0;
        QTest::newRow("paste key") << 4 << "" << 0 << 22 << 0;
        QTest::newRow("fifth number digit") << 4 << "1234" << 0 << int('5') << 0;
        // Codes 8 and 127 pass even when the box is full, so a full box can still be shortened.
        QTest::newRow("backspace when full") << 4 << "1234" << 0 << 8 << 8;
        QTest::newRow("127 when full") << 3 << "12" << 0 << 127 << 127;
    }
    void numberKeys()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, result);
        QCOMPARE(NumberBoxKey(RowDescriptionOf(row), text, selected, key), result);
    }

    void operatorLists()
    {
        // Sets language 0 first, since the operator texts and GetTaalTekst depend on TaalNr.
        TaalNr = 0;
        QCOMPARE(OperatorTexts(OperatorList::YesNo), (QStringList{"<>", "="}));
        const QStringList full = OperatorTexts(OperatorList::Full);
        QCOMPARE(full.size(), 9);
        // The Full list is indexed by the Op constants.
        QCOMPARE(full.at(OpEqual), QStringLiteral("="));
        QCOMPARE(full.at(OpLikeEither), GetTaalTekst({219}));
        QVERIFY(TakesTwoValues(RowDescriptionOf(3), OpOutside));
        QVERIFY(!TakesTwoValues(RowDescriptionOf(10), OpOutside)); // no such entry there
        // The index of "=" depends on the row's operator list: it is 1 for row 11 and 5 for row 1.
        QCOMPARE(EqualOperator(RowDescriptionOf(11)), 1);
        QCOMPARE(EqualOperator(RowDescriptionOf(1)), 5);
    }
};

PLATORIX_TEST_MAIN(TestSearchRows)
#include "tst_search_rows.moc"
