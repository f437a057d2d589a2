/*
 * Tests the list view widget: converting twips to pixels, column widths, alignment and display
 * positions, stable sorting that ignores case and can sort by a hidden key column, sorting that
 * stays the same under any process locale, reading and changing cells, selection, finding rows,
 * and the signals raised by mouse and keyboard. Each test function builds its own ListView, so no
 * state carries over between them. Tests that send input first show the widget and wait until it
 * is exposed, because rows and header sections have no screen rectangle before that. The column
 * helper reads one column top to bottom, so a test can compare row order with a plain string list.
 */
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include "platform/treeview/tree_view.h"

#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>

#include <algorithm>
#include <clocale>

using platform::ListView;

namespace {

// Returns the text of column c for every row, top to bottom, so a whole sort result can be checked
// in one comparison; rows without text in that column give empty strings.
QStringList column(const ListView &list, int c)
{
    QStringList texts;
    for (int r = 0; r < list.rowCount(); ++r)
        texts << list.text(r, c);
    return texts;
}

using testsupport::ProcessLocale;

} // namespace

class TestListView : public QObject {
    Q_OBJECT

private slots:
    // A twip is 1/1440 inch, so pixels = twips × dpi / 1440, rounded to the nearest pixel: 7 twips
    // at 96 dpi is 0.47 pixels and becomes 0, and 70 pixels give back 70 × 1440 / 96 = 1050 twips.
    void twipsArePixelsAt1440PerInch()
    {
        QCOMPARE(platform::twipsToPixels(1440, 96.0), 96);
        QCOMPARE(platform::twipsToPixels(1045, 96.0), 70); // 69.67 rounds up
        QCOMPARE(platform::twipsToPixels(7, 96.0), 0);
        QCOMPARE(platform::pixelsToTwips(70, 96.0), 1050.0);
        QCOMPARE(platform::twipsToPixels(1440, 144.0), 144);
    }

    // Columns are numbered in the order they are added, and addColumn returns that number. A width
    // of 0 twips hides the column instead of showing it with no width.
    void columns()
    {
        ListView list;
        QCOMPARE(list.columnCount(), 0);
        QCOMPARE(list.addColumn("Title", 4000), 0);
        QCOMPARE(list.addColumn("Side", 500, platform::AlignRight), 1);
        QCOMPARE(list.addColumn("Flag", 700, platform::AlignCentre), 2);
        QCOMPARE(list.addColumn("Key", 0), 3);
        QCOMPARE(list.columnCount(), 4);
        QCOMPARE(list.columnText(1), QString("Side"));

        // The width set is the width read, exactly; the screen shows whole pixels.
        QCOMPARE(list.columnWidthTwips(0), 4000);
        // These pixel sizes assume 96 dpi: 4000 × 96 / 1440 = 266.67, which rounds to 267.
        QCOMPARE(list.header()->sectionSize(0), 267);
        QCOMPARE(list.columnWidthTwips(1), 500);
        QVERIFY(!list.header()->isSectionHidden(1));
        QCOMPARE(list.columnWidthTwips(3), 0);
        QVERIFY(list.header()->isSectionHidden(3));

        // Giving a hidden column a width shows it again.
        list.setColumnWidthTwips(3, 150);
        QVERIFY(!list.header()->isSectionHidden(3));
        // 150 twips × 96 / 1440 = exactly 10 pixels.
        QCOMPARE(list.header()->sectionSize(3), 10);

        // A width changed by the user is read back in twips of whole pixels.
        list.header()->resizeSection(0, 100);
        // 100 pixels × 1440 / 96 = 1500 twips, because a width the user changed is read back from
        // the header's pixels and no longer from the stored 4000.
        QCOMPARE(list.columnWidthTwips(0), 1500);

        QCOMPARE(list.columnAlignment(0), int(platform::AlignLeft));
        QCOMPARE(list.columnAlignment(1), int(platform::AlignRight));
        QCOMPARE(list.columnAlignment(2), int(platform::AlignCentre));
        list.addRow({"a", "1", "X"});
        const auto cellAlign = [&](int c) {
            // Only the horizontal bits of the alignment role are compared, so whatever vertical
            // alignment the list stores does not affect the check.
            return Qt::Alignment(list.rowItem(0)->data(c, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        };
        QCOMPARE(cellAlign(1), Qt::AlignRight);
        QCOMPARE(cellAlign(2), Qt::AlignHCenter);
        // A later change of alignment reaches the existing rows and the header.
        list.setColumnAlignment(1, platform::AlignCentre);
        QCOMPARE(cellAlign(1), Qt::AlignHCenter);
        QCOMPARE(Qt::Alignment(list.headerItem()->textAlignment(1)) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        // Removing the columns also removes the rows; the row count drops to 0 along with the
        // columns.
        list.clearColumns();
        QCOMPARE(list.columnCount(), 0);
        QCOMPARE(list.rowCount(), 0);
    }

    // Positions are 1-based display slots; a column that does not exist, such as 4 here, reports
    // 0.
    void displayPositions()
    {
        ListView list;
        for (const char *h : {"A", "B", "C", "D"})
            list.addColumn(h, 1000);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(list.columnPosition(c), c + 1);
        list.setColumnPosition(3, 1); // D A B C
        QCOMPARE(list.columnPosition(3), 1);
        QCOMPARE(list.columnPosition(0), 2);
        QCOMPARE(list.columnPosition(2), 4);
        QCOMPARE(list.columnPosition(1), 3);
        QCOMPARE(list.columnPosition(4), 0);
        // A user's drag is a section move too.
        list.header()->moveSection(0, 3); // A B C D
        QCOMPARE(list.columnPosition(3), 4);
        QCOMPARE(list.columnPosition(0), 1);
    }

    // Each row gives the keys in the order they are added, the sort order, whether sorting is on
    // while rows are added or only afterwards, and the key column top to bottom as expected.
    void sorting_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("sortedWhileAdding");
        QTest::addColumn<QStringList>("expected");
        const QStringList mixed{"beta", "Alpha", "gamma", "alpha2", "Beta"};
        // A stable sort that ignores case: "beta" was added before "Beta", so it stays ahead of it
        // in both directions instead of being reversed for descending order.
        QTest::newRow("ascending ignores case, ties keep order")
            << mixed << int(Qt::AscendingOrder) << false << QStringList{"Alpha", "alpha2", "beta", "Beta", "gamma"};
        QTest::newRow("descending, ties keep order")
            << mixed << int(Qt::DescendingOrder) << false << QStringList{"gamma", "beta", "Beta", "alpha2", "Alpha"};
        QTest::newRow("rows added to a sorted list land in order")
            << mixed << int(Qt::AscendingOrder) << true << QStringList{"Alpha", "alpha2", "beta", "Beta", "gamma"};
        QTest::newRow("added in descending order, ties in adding order")
            << mixed << int(Qt::DescendingOrder) << true << QStringList{"gamma", "beta", "Beta", "alpha2", "Alpha"};
        // The padding puts a blank in front of each shorter number, and a blank comes before any
        // digit, so "  5" < " 10" < " 12" < "100" in text order too.
        QTest::newRow("numbers padded with blanks sort numerically")
            << QStringList{" 12", "  5", "100", " 10"} << int(Qt::AscendingOrder) << false
            << QStringList{"  5", " 10", " 12", "100"};
        QTest::newRow("empty text first") << QStringList{"b", "", "a"} << int(Qt::AscendingOrder) << true
                                          << QStringList{"", "a", "b"};
        // Rows that come in order already, ties included, stay as they came.
        QTest::newRow("in order already, ties in adding order")
            << QStringList{"", "Alpha", "alpha", "b", "B", "b "} << int(Qt::AscendingOrder) << true
            << QStringList{"", "Alpha", "alpha", "b", "B", "b "};
        // Case ties B and b keep the order they were added in, even under descending order.
        QTest::newRow("in descending order already") << QStringList{"c", "B", "b", "a"} << int(Qt::DescendingOrder)
                                                     << true << QStringList{"c", "B", "b", "a"};
    }
    // Column 0 holds each row's index as it was added, so after a sort it shows which tied row
    // came first.
    void sorting()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, order);
        QFETCH(bool, sortedWhileAdding);
        QFETCH(QStringList, expected);
        ListView list;
        list.addColumn("Row", 1000);
        list.addColumn("Key", 1000);
        list.setSortKey(1);
        list.setSortOrder(Qt::SortOrder(order));
        if (sortedWhileAdding)
            list.setSorted(true);
        for (int i = 0; i < keys.size(); ++i)
            list.addRow({QString::number(i), keys.at(i)});
        if (!sortedWhileAdding)
            list.setSorted(true);
        QCOMPARE(column(list, 1), expected);

        // Rows added in one go land as if added one by one: into an empty
        // list, and the later half into one that holds the first half.
        if (!sortedWhileAdding)
            return;
        // Split 0 adds every row through addRows into an empty list; split = size / 2 (2 of 5
        // keys) adds two rows one by one and then the other three in one go.
        for (const qsizetype split : {qsizetype(0), keys.size() / 2}) {
            ListView batch;
            batch.addColumn("Row", 1000);
            batch.addColumn("Key", 1000);
            batch.setSortKey(1);
            batch.setSortOrder(Qt::SortOrder(order));
            batch.setSorted(true);
            QList<QTreeWidgetItem *> rows;
            for (int i = 0; i < keys.size(); ++i) {
                if (i < split)
                    batch.addRow({QString::number(i), keys.at(i)});
                else
                    rows << ListView::newRow({QString::number(i), keys.at(i)});
            }
            batch.addRows(rows);
            QCOMPARE(column(batch, 1), expected);
            // Comparing the index column, not only the keys, also checks that ties landed in the
            // same order as in the list filled row by row.
            QCOMPARE(column(batch, 0), column(list, 0));
        }
    }

    // Without sorting, addRows appends in the order given after the existing rows, and the rows
    // keep the data and colour set on them before they were added.
    void rowsAddedInOneGoToAnUnsortedList()
    {
        ListView list;
        list.addColumn("Key", 1000);
        list.addRow({"b"});
        QTreeWidgetItem *a = ListView::newRow({"a"});
        a->setData(0, Qt::UserRole, 7);
        a->setForeground(0, QColor(255, 0, 0));
        list.addRows({ListView::newRow({"c"}), a});
        QCOMPARE(column(list, 0), (QStringList{"b", "c", "a"}));
        QCOMPARE(list.rowItem(2)->data(0, Qt::UserRole), QVariant(7));
        QCOMPARE(list.textColor(2, 0), QColor(255, 0, 0));
        // An empty batch adds nothing.
        list.addRows({});
        QCOMPARE(list.rowCount(), 3);
    }

    // Sorting a list that is in order already changes nothing: rows, selection
    // and current row stay, equal texts included.
    void sortingAListInOrder()
    {
        ListView list;
        list.addColumn("Key", 1000);
        list.setMultiSelect(true);
        for (const char *key : {"a", "B", "b", "c"})
            list.addRow({key});
        list.setRowSelected(2, true);
        list.setCurrentRow(2);
        // The spy counts layout changes: sorting rows that are already in order should raise none,
        // and reversing them exactly one.
        QSignalSpy moved(list.model(), &QAbstractItemModel::layoutChanged);
        list.setSorted(true);
        QCOMPARE(column(list, 0), (QStringList{"a", "B", "b", "c"}));
        QCOMPARE(list.selectedRows(), QList<int>{2});
        QCOMPARE(list.currentRow(), 2);
        QVERIFY(list.inSortOrder());
        list.setSortOrder(Qt::DescendingOrder);
        QVERIFY(list.inSortOrder());
        // Descending keeps the tie B, b in its added order, so the selected "b" stays at row 2.
        QCOMPARE(column(list, 0), (QStringList{"c", "B", "b", "a"}));
        QCOMPARE(list.selectedRows(), QList<int>{2});
        QCOMPARE(moved.count(), 1);
    }

    // The catalogue's order (Dutch rules, case ignored, accents after their
    // base letter) whatever locale the program runs under.
    void sortingIgnoresProcessLocale_data()
    {
        // Each of the three locales gets five rows: accented titles in both directions, case-only
        // ties in both directions, and a title that starts with a digit.
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        const QStringList accented{"Zomerhits", "Noël à Paris", "Ça ira", "Het beste van", "Édith Piaf"};
        const QStringList accentedOrder{"Ça ira", "Édith Piaf", "Het beste van", "Noël à Paris", "Zomerhits"};
        QStringList reversed = accentedOrder;
        std::reverse(reversed.begin(), reversed.end());
        const QStringList cased{"abba", "Queen", "ABBA", "Abba"};
        for (const QByteArray &locale : {QByteArray("C"), QByteArray("C.UTF-8"), QByteArray("nl_NL.UTF-8")}) {
            const char *l = locale.constData();
            QTest::addRow("%s: accents after their base letter", l)
                << locale << accented << int(Qt::AscendingOrder) << accentedOrder;
            QTest::addRow("%s: accents, descending", l) << locale << accented << int(Qt::DescendingOrder) << reversed;
            QTest::addRow("%s: case alone keeps insertion order", l)
                << locale << cased << int(Qt::AscendingOrder) << QStringList{"abba", "ABBA", "Abba", "Queen"};
            // Case-only ties are not reversed for descending order; only "Queen" moves ahead of
            // them.
            QTest::addRow("%s: case alone keeps insertion order, descending", l)
                << locale << cased << int(Qt::DescendingOrder) << QStringList{"Queen", "abba", "ABBA", "Abba"};
            QTest::addRow("%s: a digit first", l) << locale << QStringList{"Zomerhits", "Édith Piaf", "10cc", "abba"}
                                                  << int(Qt::AscendingOrder)
                                                  << QStringList{"10cc", "abba", "Édith Piaf", "Zomerhits"};
        }
    }
    void sortingIgnoresProcessLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, keys);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        // process stays alive for the whole row, so every list below is sorted under the locale
        // the row names; the row fails when that locale is not installed.
        const ProcessLocale process(locale);
        QVERIFY2(process.ok(), "the locale could not be had (Debian package locales)");
        // Both ways of ordering: a list sorted at once and one kept sorted while filled.
        for (const bool whileAdding : {false, true}) {
            ListView list;
            list.addColumn("Titel", 1000);
            list.setSortOrder(Qt::SortOrder(order));
            list.setSorted(whileAdding);
            for (const QString &key : keys)
                list.addRow({key});
            list.setSorted(true);
            QCOMPARE(column(list, 0), expected);
        }
        {
            ListView list;
            list.addColumn("Titel", 1000);
            list.setSortOrder(Qt::SortOrder(order));
            list.setSorted(true);
            QList<QTreeWidgetItem *> rows;
            for (const QString &key : keys)
                rows << ListView::newRow({key});
            list.addRows(rows);
            QCOMPARE(column(list, 0), expected);
        }
        // The alphabet trees keep their children in the same order.
        if (order == int(Qt::AscendingOrder)) {
            // Only ascending rows are checked against the tree, because it is sorted without any
            // order being set on it.
            platform::TreeView tree;
            tree.setChildrenSorted(nullptr, true);
            for (int i = 0; i < keys.size(); ++i)
                tree.addNode(nullptr, QStringLiteral("k%1").arg(i), keys.at(i));
            QStringList texts;
            for (int i = 0; i < tree.topLevelItemCount(); ++i)
                texts << tree.topLevelItem(i)->text(0);
            QCOMPARE(texts, expected);
        }
    }

    // Column 1 shows dates as day/month/year, and the hidden column 2 (0 twips wide) holds the
    // same date as yyyymmdd, whose text order is calendar order.
    void sortingKeepsSelectionAndFollowsKeyChanges()
    {
        ListView list;
        list.addColumn("Name", 1000);
        list.addColumn("Date", 1000);
        list.addColumn("DateKey", 0);
        list.setMultiSelect(true);
        list.addRow({"b", "01/02/2020", "20200201"});
        list.addRow({"c", "31/12/2019", "20191231"});
        list.addRow({"a", "15/01/2021", "20210115"});
        list.addRow({"d", "", ""});
        list.setRowSelected(0, true); // b
        list.setRowSelected(3, true); // d
        list.setCurrentRow(0);

        list.setSorted(true); // by column 0
        // b was row 0 and d row 3; after sorting, b is at row 1 and d at row 3, and selection and
        // the current row move with the rows they belong to.
        QCOMPARE(column(list, 0), (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(list.selectedRows(), (QList<int>{1, 3}));
        QCOMPARE(list.currentRow(), 1);

        // The shown date column sorts by its hidden key: calendar order.
        list.setColumnSortKey(1, 2);
        list.setSortKey(1);
        QCOMPARE(list.sortKey(), 1);
        // Ascending by the hidden key: the empty key of d first, then 20191231 (c), 20200201 (b),
        // 20210115 (a).
        QCOMPARE(column(list, 0), (QStringList{"d", "c", "b", "a"}));
        list.setSortOrder(Qt::DescendingOrder);
        QCOMPARE(column(list, 0), (QStringList{"a", "b", "c", "d"}));
        // Without the key the shown text decides.
        list.setColumnSortKey(1, -1);
        list.setSortOrder(Qt::AscendingOrder);
        // Going by the shown text, "01/02/2020" < "15/01/2021" < "31/12/2019" as strings, with the
        // empty d first: d b a c.
        QCOMPARE(column(list, 0), (QStringList{"d", "b", "a", "c"}));

        // A list that is not sorted keeps its order until asked.
        list.setSorted(false);
        list.addRow({"0", "00/00/0000", ""});
        QCOMPARE(list.text(4, 0), QString("0"));
        // Changing the sort key of an unsorted list does not reorder it; the new row "0" stays at
        // index 4 until sort() is called once.
        list.setSortKey(0);
        QCOMPARE(list.text(4, 0), QString("0"));
        list.sort();
        QCOMPARE(column(list, 0), (QStringList{"0", "a", "b", "c", "d"}));
    }

    // addRow returns the new row's index; a row may give fewer texts than there are columns.
    void cells()
    {
        ListView list;
        list.addColumn("A", 1000);
        list.addColumn("B", 1000);
        list.addColumn("C", 1000);
        QCOMPARE(list.addRow({"own"}), 0);
        QCOMPARE(list.text(0, 0), QString("own"));
        QCOMPARE(list.text(0, 2), QString()); // a sub-item never set
        list.setText(0, 2, "two");
        QCOMPARE(list.text(0, 2), QString("two"));
        QCOMPARE(list.text(5, 0), QString()); // no such row

        QVERIFY(!list.textColor(0, 1).isValid());
        list.setTextColor(0, 1, Qt::red);
        QCOMPARE(list.textColor(0, 1), QColor(Qt::red));
        QVERIFY(!list.textColor(0, 0).isValid());
        // An invalid QColor removes the colour set before it, so textColor reads invalid again.
        list.setTextColor(0, 1, QColor());
        QVERIFY(!list.textColor(0, 1).isValid());

        // A text the row came with, changed, coloured and emptied: the view
        // shows what the list reads.
        list.addRow({"x", "first", "c"});
        list.setTextColor(1, 1, Qt::blue);
        QCOMPARE(list.text(1, 1), QString("first"));
        list.setText(1, 1, "changed");
        list.setText(1, 2, "");
        QCOMPARE(list.text(1, 1), QString("changed"));
        QCOMPARE(list.text(1, 2), QString());
        // The model's data is checked as well, so what the view shows matches the list's text.
        QCOMPARE(list.model()->index(1, 1).data().toString(), QString("changed"));
        QCOMPARE(list.model()->index(1, 0).data().toString(), QString("x"));
        QCOMPARE(list.textColor(1, 1), QColor(Qt::blue));
        list.removeRow(1);

        list.addRow({"second"});
        list.removeRow(0);
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.text(0, 0), QString("second"));
        // rowOf is the inverse of rowItem: the item of row 0 maps back to 0.
        QCOMPARE(list.rowOf(list.rowItem(0)), 0);
    }

    void selection()
    {
        ListView list;
        list.addColumn("A", 1000);
        for (const char *t : {"r0", "r1", "r2", "r3"})
            list.addRow({t});
        QVERIFY(!list.multiSelect());
        list.setRowSelected(1, true);
        // In single selection mode a newly selected row replaces the previous one.
        list.setRowSelected(2, true); // single selection: replaces row 1
        QCOMPARE(list.selectedRows(), QList<int>{2});

        list.setMultiSelect(true);
        list.setRowSelected(0, true);
        list.setRowSelected(3, true);
        QCOMPARE(list.selectedRows(), (QList<int>{0, 2, 3}));
        list.setRowSelected(2, false);
        QCOMPARE(list.selectedCount(), 2);
        QVERIFY(list.isRowSelected(3));
        QVERIFY(!list.isRowSelected(2));

        // Switching several rows off keeps the current one, if selected.
        list.setCurrentRow(3);
        QCOMPARE(list.selectedRows(), (QList<int>{0, 3})); // moving the focus selects nothing
        list.setMultiSelect(false);
        // Going back to single selection keeps only the current row, 3, of the selected rows {0,
        // 3}.
        QCOMPARE(list.selectedRows(), QList<int>{3});

        // The user's Ctrl-click selects several rows only in multi mode.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const auto clickRow = [&](int row, Qt::KeyboardModifiers mods) {
            const QRect r = list.visualItemRect(list.rowItem(row));
            QTest::mouseClick(list.viewport(), Qt::LeftButton, mods, r.center());
        };
        // The plain click selects row 0; in single mode the Ctrl-click on row 1 replaces it
        // instead of adding to it.
        clickRow(0, Qt::NoModifier);
        clickRow(1, Qt::ControlModifier);
        QCOMPARE(list.selectedRows(), QList<int>{1});
        list.setMultiSelect(true);
        clickRow(2, Qt::ControlModifier);
        QCOMPARE(list.selectedRows(), (QList<int>{1, 2}));
    }

    // Each row gives the search text, the column (-1 for any sub-item), whole or prefix match, the
    // starting row and the row expected, or -1 for no match.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row");
        // Matching ignores case: "ABBA - GOLD" finds "Abba - Gold" in row 1.
        QTest::newRow("own text, any case") << "ABBA - GOLD" << 0 << false << 0 << 1;
        QTest::newRow("whole text only") << "Abba" << 0 << false << 0 << -1;
        QTest::newRow("prefix") << "abba" << 0 << true << 0 << 1;
        // Starting the search at row 2 skips the row 1 match and reaches "Abba - Arrival" in row
        // 3.
        QTest::newRow("prefix from a later row") << "abba" << 0 << true << 2 << 3;
        QTest::newRow("one column") << "CD-17" << 1 << false << 0 << 2;
        QTest::newRow("not in another column") << "CD-17" << 2 << false << 0 << -1;
        // A whole match of "Kast" skips "Kast 2" in row 2 and finds row 3's Place column.
        QTest::newRow("any sub-item") << "Kast" << -1 << false << 0 << 3;
        // Column -1 looks only at sub-items, so row 1's own title text does not match.
        QTest::newRow("any sub-item skips own text") << "Abba - Gold" << -1 << false << 0 << -1;
        QTest::newRow("nothing") << "zzz" << 0 << true << 0 << -1;
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(bool, prefix);
        QFETCH(int, from);
        QFETCH(int, row);
        ListView list;
        list.addColumn("Title", 1000);
        list.addColumn("Serial", 1000);
        list.addColumn("Place", 1000);
        list.addRow({"Zappa", "CD-1", "Zolder"});
        list.addRow({"Abba - Gold", "CD-2", "Zolder"});
        list.addRow({"Beatles", "CD-17", "Kast 2"});
        list.addRow({"Abba - Arrival", "LP-3", "Kast"});
        QCOMPARE(list.findRow(text, column, prefix ? ListView::Match::Prefix : ListView::Match::Whole, from), row);
    }

    void events()
    {
        ListView list;
        list.addColumn("A", 1500);
        list.addColumn("B", 1500);
        for (const char *t : {"r0", "r1", "r2"})
            list.addRow({t, t});
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        // The spies record each signal with its arguments, so both how often it fired and what it
        // reported can be checked.
        QSignalSpy columnClick(&list, &ListView::columnClick);
        QSignalSpy itemClick(&list, &ListView::itemClick);
        QSignalSpy dblClick(&list, &ListView::dblClick);
        QSignalSpy keyDown(&list, &ListView::keyDown);
        QSignalSpy keyPress(&list, &ListView::keyPress);
        QSignalSpy mouseUp(&list, &ListView::mouseUp);

        // Column click reports the column, also after it has been moved.
        list.setColumnPosition(1, 1);
        QHeaderView *h = list.header();
        // After the move, column B is the first section on screen; clicking inside it must report
        // logical column 1, not display position 1.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(columnClick.count(), 1);
        QCOMPARE(columnClick.at(0).at(0).toInt(), 1);
        QCOMPARE(list.sortKey(), 0); // a click alone does not sort

        // The centre of row 1's rectangle is used for every click on that row below.
        const QPoint row1 = list.visualItemRect(list.rowItem(1)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row1);
        QCOMPARE(itemClick.count(), 1);
        QCOMPARE(itemClick.at(0).at(0).toInt(), 1);
        QCOMPARE(mouseUp.count(), 1);

        QTest::mouseClick(list.viewport(), Qt::RightButton, Qt::ShiftModifier, row1);
        QCOMPARE(mouseUp.count(), 2);
        QCOMPARE(mouseUp.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(mouseUp.at(1).at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
        // The mouseUp arguments are the button, the modifiers and the point in viewport
        // coordinates.
        QCOMPARE(mouseUp.at(1).at(2).toPoint(), row1);

        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row1);
        QCOMPARE(dblClick.count(), 1);

        // Keys: down, then the typed character; a move by key is an item click.
        itemClick.clear();
        // The earlier clicks made row 1 current, so Down moves to row 2 and reports that as an
        // item click; an arrow key produces no character, so there is no keyPress.
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(keyDown.count(), 1);
        QCOMPARE(keyDown.at(0).at(0).toInt(), int(Qt::Key_Down));
        QCOMPARE(keyPress.count(), 0);
        QCOMPARE(itemClick.count(), 1);
        QCOMPARE(itemClick.at(0).at(0).toInt(), 2);
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(keyPress.count(), 1);
        QCOMPARE(keyPress.at(0).at(0).value<QChar>(), QChar('\b'));
        QTest::keyClick(&list, Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(keyDown.last().at(0).toInt(), int(Qt::Key_F8));
        QCOMPARE(keyDown.last().at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
        // Shift+F8 raises keyDown with its modifiers but, having no character, adds no keyPress.
        QCOMPARE(keyPress.count(), 1);
    }

    // The item click follows the selection the keyboard changes, once per
    // key; a selection set by code, or a key that moves only the focus,
    // raises none.
    void keyboardSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("clicks");
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << QList<int>{2} << QList<int>{2};
        QTest::newRow("shift+down adds a row") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QList<int>{1, 2}
                                               << QList<int>{2};
        QTest::newRow("ctrl+down moves the focus only") << int(Qt::Key_Down) << int(Qt::ControlModifier)
                                                        << QList<int>{1} << QList<int>{};
        // Ctrl+Space toggles the current row, so row 1 is deselected and the click still reports
        // row 1.
        QTest::newRow("ctrl+space drops the selected row") << int(Qt::Key_Space) << int(Qt::ControlModifier)
                                                           << QList<int>{} << QList<int>{1};
        QTest::newRow("end") << int(Qt::Key_End) << 0 << QList<int>{3} << QList<int>{3};
        // R searches forward from the current row "r1" and reaches "r2", the next row whose text
        // begins with r.
        QTest::newRow("first letter") << int(Qt::Key_R) << 0 << QList<int>{2} << QList<int>{2};
        QTest::newRow("a key that selects nothing") << int(Qt::Key_F5) << 0 << QList<int>{1} << QList<int>{};
    }
    // Setup: row 1 is current and selected by code, and the count of 0 before the key shows that
    // selection by code raises no item click.
    void keyboardSelection()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, clicks);
        ListView list;
        list.addColumn("A", 1500);
        for (const char *t : {"a0", "r1", "r2", "z3"})
            list.addRow({t});
        list.setMultiSelect(true);
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy itemClick(&list, &ListView::itemClick);
        list.setCurrentRow(1);
        list.setRowSelected(1, true);
        QCOMPARE(itemClick.count(), 0);
        QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(list.selectedRows(), selected);
        QList<int> raised;
        for (const QList<QVariant> &args : itemClick)
            raised << args.at(0).toInt();
        QCOMPARE(raised, clicks);
    }
};

PLATORIX_TEST_MAIN(TestListView)
#include "tst_list_view.moc"
