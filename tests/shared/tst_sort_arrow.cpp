/*
 * Tests ShowListViewColumnHeaderSortIcon on a ListView with five columns. The icon number selects
 * an ascending or descending sort indicator on the given column; only that header section changes
 * on screen, column alignments and row order stay as they were, and a column number past the last
 * removes the arrow. Other tests check that the column number is the logical one after a column is
 * dragged, and that a column-click handler which sorts and sets the arrow leaves only its own
 * indicator.
 */
#include "platform/listview/list_view.h"
#include "shared/sort_arrow.h"
#include "tests/support/test_support.h"

#include <QHeaderView>
#include <QImage>

namespace {

// Five columns, the third right-aligned and the fourth centred.
void fill(platform::ListView &list)
{
    list.addColumn("Serie", 1200);
    list.addColumn("Titel", 1800);
    list.addColumn("Prijs", 1200, platform::AlignRight);
    list.addColumn("Datum", 1200, platform::AlignCentre);
    list.addColumn("Type", 1200);
    // Titel is "B" before "A", so sorting by column 1 visibly swaps the rows.
    list.addRow({"1", "B", "5.00", "1-1-2000", "CD"});
    list.addRow({"2", "A", "12.50", "2-2-2001", "LP"});
}

// Grabs the header viewport over one section at its current position and size; comparing such
// images before and after a call detects any change drawn in that section.
QImage sectionImage(const platform::ListView &list, int column)
{
    const QHeaderView *h = list.header();
    const QRect r(h->sectionViewportPosition(column), 0, h->sectionSize(column), h->height());
    return h->viewport()->grab(r).toImage();
}

} // namespace

class TestSortArrow : public QObject {
    Q_OBJECT

private slots:
    void arrowOnOneColumn_data()
    {
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("order");
        // Each icon number is paired with the Qt sort order the header must then report.
        QTest::newRow("ascending") << kSortIconAscending << int(Qt::AscendingOrder);
        QTest::newRow("descending") << kSortIconDescending << int(Qt::DescendingOrder);
    }
    void arrowOnOneColumn()
    {
        QFETCH(int, image);
        QFETCH(int, order);
        platform::ListView list;
        fill(list);
        list.resize(600, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QList<QImage> before;
        for (int c = 0; c < 5; ++c)
            before << sectionImage(list, c);
        // Records both the header's text alignment and the list's column alignment for each
        // column, so drawing the arrow must not change either.
        const auto alignments = [&list] {
            QList<int> a;
            for (int c = 0; c < 5; ++c)
                a << int(list.headerItem()->textAlignment(c)) << list.columnAlignment(c);
            return a;
        };
        const QList<int> aligned = alignments();

        ShowListViewColumnHeaderSortIcon(&list, image, 2);
        QHeaderView *h = list.header();
        QVERIFY(h->isSortIndicatorShown());
        QCOMPARE(h->sortIndicatorSection(), 2);
        QCOMPARE(int(h->sortIndicatorOrder()), order);
        // Only the third header changes on screen.
        for (int c = 0; c < 5; ++c)
            QCOMPARE(sectionImage(list, c) == before[c], c != 2);
        QCOMPARE(alignments(), aligned);
        QCOMPARE(list.text(0, 0), QStringLiteral("1")); // the rows are not reordered here

        // Another column takes the arrow; the third shows its caption alone again.
        ShowListViewColumnHeaderSortIcon(&list, image, 3);
        QCOMPARE(h->sortIndicatorSection(), 3);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(sectionImage(list, c) == before[c], c != 3);
        QCOMPARE(alignments(), aligned);

        // Column 7 is past the last of five; every section must then match its first image, so the
        // arrow on column 3 is gone and no new arrow is drawn.
        ShowListViewColumnHeaderSortIcon(&list, image, 7);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(sectionImage(list, c), before[c]);
    }

    void arrowFollowsDraggedColumn()
    {
        platform::ListView list;
        fill(list);
        list.setColumnPosition(1, 5); // "Titel" shown last
        // The arrow goes to logical column 1, still "Titel", not to the column now drawn in
        // position 1.
        ShowListViewColumnHeaderSortIcon(&list, kSortIconAscending, 1);
        QCOMPARE(list.header()->sortIndicatorSection(), 1);
        QCOMPARE(list.columnText(list.header()->sortIndicatorSection()), QStringLiteral("Titel"));
    }

    // A column-click handler sorts and marks the column; the header's own
    // handling of the click must not leave another arrow behind.
    void headerClickThenArrow()
    {
        platform::ListView list;
        fill(list);
        list.resize(600, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        connect(&list, &platform::ListView::columnClick, &list, [&list](int column) {
            // Clicking the sort column again while ascending flips it to descending; any other
            // click sorts ascending.
            const Qt::SortOrder order = list.sortKey() == column && list.sortOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
            list.setSortKey(column);
            list.setSortOrder(order);
            list.sort();
            // int(order) + 3 gives 3 for ascending and 4 for descending, the icon numbers this
            // handler passes.
            ShowListViewColumnHeaderSortIcon(&list, int(order) + 3, column);
        });
        QHeaderView *h = list.header();
        const auto click = [h](int column) {
            // Clicks 10 pixels into the section at half the header height, so the hit lands in the
            // intended column.
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 10, h->height() / 2));
        };
        click(1);
        QCOMPARE(h->sortIndicatorSection(), 1);
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
        // Ascending by Titel puts "A" first; the second click below reverses it to "B", and moving
        // to column 4 starts again at ascending.
        QCOMPARE(list.text(0, 1), QStringLiteral("A"));
        click(1);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(list.text(0, 1), QStringLiteral("B"));
        click(4);
        QCOMPARE(h->sortIndicatorSection(), 4);
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    }
};

PLATORIX_TEST_MAIN(TestSortArrow)
#include "tst_sort_arrow.moc"
