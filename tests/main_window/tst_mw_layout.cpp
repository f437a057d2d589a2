// The window's layout rules, its minimum size, and the page control and tree
// view it is built of.

#include "main_window/date_picker.h"
#include "main_window/frm_klanto.h"
#include "main_window/window_layout.h"
#include "platform/listview/list_view.h"
#include "platform/listview/twips.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"
#include "catalogue/catalogue_state.h"
#include "shared/taal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QHeaderView>
#include <QTabBar>
#include <QTimeEdit>

class TestMainWindowLayout : public QObject {
    Q_OBJECT

    using Rect = QRectF;

private slots:
    void resizeSteps_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<double>("W");
        QTest::addColumn<double>("H");
        QTest::addColumn<int>("step");
        QTest::newRow("minimised") << true << 100.0 << 100.0 << int(ResizeStep::Nothing);
        QTest::newRow("too narrow") << false << 5500.0 << 6000.0 << int(ResizeStep::SetWidth);
        QTest::newRow("too low") << false << 7000.0 << 4000.0 << int(ResizeStep::SetHeight);
        // A window that is both narrower and lower than the 6000 by 5000 twip minimum gets its
        // height set first; the width step is left for a later pass.
        QTest::newRow("both: height first") << false << 5000.0 << 4000.0 << int(ResizeStep::SetHeight);
        // Exactly the minimum is not too small, so the window goes straight to laying out its
        // controls.
        QTest::newRow("the minimum itself") << false << 6000.0 << 5000.0 << int(ResizeStep::LayOut);
    }
    void resizeSteps()
    {
        QFETCH(bool, minimised);
        QFETCH(double, W);
        QFETCH(double, H);
        QFETCH(int, step);
        // The step is compared as an int because the data column holds the enum's numeric value.
        QCOMPARE(int(WindowResizeStep(minimised, W, H)), step);
    }

    void rules_data()
    {
        QTest::addColumn<double>("W");
        QTest::addColumn<double>("H");
        QTest::newRow("minimum") << 6000.0 << 5000.0;
        QTest::newRow("design") << 11255.0 << 8445.0;
        // 15001 divides by neither 3 nor 6, so W / 3 is 5000.33… and the expected places below
        // keep that fraction instead of a whole twip.
        QTest::newRow("large, thirds with fractions") << 15001.0 << 10000.0;
    }
    void rules()
    {
        QFETCH(double, W);
        QFETCH(double, H);
        FRMKlanto w;
        w.LayOut(W, H);
        // Each rect is read back in twips after LayOut, so the expected values are the rule
        // formulas themselves.
        const auto r = [&w](QWidget *c) { return w.twipsRect(c); };
        for (QPushButton *b : w.Upgrade) {
            QCOMPARE(r(b).width(), 1800.0);
            // The upgrade buttons sit against the right edge: at W = 6000 the left is 3950 and the
            // right edge is 5750, 250 twips in.
            QCOMPARE(r(b).left(), W - 2050);
        }
        QCOMPARE(r(w.Tab), Rect(0, 0, W - 200, H - 750));
        QCOMPARE(r(w.L[99]).width(), W - 400);
        // The two T1 fields split the width in halves. At 6000 each is 2600 wide, and the second
        // starts at 3000.
        QCOMPARE(r(w.T1[0]), Rect(120, 1620, W / 2 - 400, 495));
        QCOMPARE(r(w.T1[1]), Rect(W / 2, 1620, W / 2 - 400, 495));
        QCOMPARE(r(w.L[1]).left(), W / 2);
        // Plaat and the performer choice share one rect. At 6000 by 5000 it is 5550 wide and 5000
        // - 2880 - 800 = 1320 high.
        QCOMPARE(r(w.Plaat), Rect(120, 2880, W - 450, H - 2880 - 800));
        QCOMPARE(r(w.lstKiesUitvoerder), Rect(120, 2880, W - 450, H - 2880 - 800));
        QCOMPARE(r(w.Titels), Rect(120, 1920, W - 450, H - 1920 - 800));
        QCOMPARE(r(w.Soorten).height(), H - 1080 - 800);
        QCOMPARE(r(w.Plaatsen).height(), H - 1080 - 800);
        // The title takes a third less 250, which is 1750 at W = 6000; SN and L[5] start at that
        // third.
        QCOMPARE(r(w.Titel), Rect(0, 600, W / 3 - 250, 375));
        QCOMPARE(r(w.SN).left(), W / 3);
        QCOMPARE(r(w.L[5]).left(), W / 3);
        const QList<QWidget *> grid{w.Soort[0], w.Reeks, w.Multi, w.Prijs, w.DTPKoopDatum, w.Plaats};
        // The six carrier fields start at sixths of the width. At the design width of 11255 the
        // second starts at 1875.83.
        for (int k = 0; k < grid.size(); ++k)
            QCOMPARE(r(grid[k]).left(), (W / 6) * k);
        QCOMPARE(r(w.L[8]).left(), r(w.Prijs).left());
        QCOMPARE(r(w.L[9]).left(), r(w.Plaats).left());
        // Labels of the first row keep their design place.
        QCOMPARE(r(w.L[6]).left(), 120.0);
        // The description fills from 1945 to 1800 short of the buttons' column. At W = 6000 that
        // leaves a width of 1755.
        QCOMPARE(r(w.Omschrijving), Rect(1695 + 250, 600, W - 500 - 1945 - 1800, 375));
        QCOMPARE(r(w.TXTomschrPlaats), Rect(1695 + 250, 600, W - 500 - 1945 - 1800, 375));
        // The tree takes a quarter less 200 and the list the remaining three quarters less 250. At
        // 6000 by 5000 that gives 1300 by 3600 and 4250 from x = 1500.
        QCOMPARE(r(w.TreePerformer), Rect(120, 480, W / 4 - 200, H - 1400));
        QCOMPARE(r(w.ListPerformers), Rect(W / 4, 480, (W / 4) * 3 - 250, H - 1400));
        // The songs page repeats the performers page's split exactly.
        QCOMPARE(r(w.TreeSongs), r(w.TreePerformer));
        QCOMPARE(r(w.ListLiedjes), r(w.ListPerformers));
        // Fields the rules do not name keep their design size.
        QCOMPARE(r(w.SN).width(), 3615.0);
        QCOMPARE(r(w.T1[2]), Rect(120, 2340, 855, 495));
    }

    // Each value here is a rule from the rules test worked out at 6000 by 5000, so a change to a
    // rule's constants shows up as a concrete number.
    void theMinimumAsTheSpecialCases()
    {
        FRMKlanto w;
        w.LayOut(6000, 5000);
        QCOMPARE(w.twipsRect(w.Upgrade[2]).left(), 3950.0);
        QCOMPARE(w.twipsRect(w.T1[0]).width(), 2600.0);
        QCOMPARE(w.twipsRect(w.T1[1]).left(), 3000.0);
        QCOMPARE(w.twipsRect(w.Plaat).size(), QSizeF(5550, 1320));
        QCOMPARE(w.twipsRect(w.Titels).height(), 2280.0);
        QCOMPARE(w.twipsRect(w.Soorten).height(), 3120.0);
        QCOMPARE(w.twipsRect(w.Titel).width(), 1750.0);
        QCOMPARE(w.twipsRect(w.SN).left(), 2000.0);
        QCOMPARE(w.twipsRect(w.TreePerformer).size(), QSizeF(1300, 3600));
        QCOMPARE(w.twipsRect(w.ListPerformers).left(), 1500.0);
        QCOMPARE(w.twipsRect(w.ListPerformers).width(), 4250.0);
    }

    void theWindowKeepsItsMinimum()
    {
        FRMKlanto w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Ten pixels square is far under the minimum. The window must grow itself back once the
        // resize has been handled.
        w.resize(10, 10);
        QCoreApplication::processEvents();
        QVERIFY(w.outerWidthTwips() >= kMinimumWidthTwips);
        QVERIFY(w.outerHeightTwips() >= kMinimumHeightTwips);

        // At any size the lists stay on their page, a margin above its bottom.
        for (const QSize size : {QSize(500, 400), QSize(1200, 900)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            const double W = w.outerWidthTwips();
            QCOMPARE(w.twipsRect(w.Plaat).width(), W - 450);
            // The page control fills the central widget at every size.
            QCOMPARE(w.Tab->geometry(), w.centralWidget()->rect());
            // All six pages are made current once before the lists' geometry is checked.
            for (int p = 0; p < 6; ++p)
                w.Tab->setCurrentPage(p);
            for (QWidget *list : {static_cast<QWidget *>(w.Plaat), static_cast<QWidget *>(w.Titels),
                                  static_cast<QWidget *>(w.Soorten), static_cast<QWidget *>(w.ListLiedjes),
                                  static_cast<QWidget *>(w.TreePerformer)}) {
                const QRect page = list->parentWidget()->rect();
                QVERIFY2(page.contains(list->geometry()), qPrintable(list->objectName()));
                // The bottom must stay more than one pixel above the page's bottom, a visible
                // margin and not merely containment.
                QVERIFY(list->geometry().bottom() < page.bottom() - 1);
            }
        }
    }

    // The purchase date shows its whole date in the desktop's font, growing
    // past its designed width where that is too narrow, in any font size.
    void thePurchaseDateShowsTheWholeDate_data()
    {
        QTest::addColumn<int>("pointsMore");
        QTest::newRow("the program's font") << 0;
        QTest::newRow("a larger font") << 3;
    }
    void thePurchaseDateShowsTheWholeDate()
    {
        QFETCH(int, pointsMore);
        FRMKlanto w;
        w.Tab->setCurrentPage(1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DatePicker *picker = w.DTPKoopDatum;
        QFont font = picker->font();
        // With pointsMore = 3 the picker's font grows by three points, so its designed width can
        // only fit the date by growing.
        font.setPointSize(font.pointSize() + pointsMore);
        picker->setFont(font);
        picker->show();
        picker->setDate(QDate(2003, 12, 28));
        // A one-pixel resize forces a layout pass after the font change.
        w.resize(w.width() + 1, w.height());
        QCoreApplication::processEvents();
        // The date is shown as day-month-year with dashes, ten characters.
        QCOMPARE(picker->dateEdit()->text(), QStringLiteral("28-12-2003"));
        QVERIFY2(mwfix::showsWholeDate(picker), qPrintable(QString::number(picker->width())));
        // Its place is the design's.
        QCOMPARE(picker->x(), platform::twipsToPixels(w.twipsRect(picker).left(), &w));
    }

    // The default layout, in each language: every column shows its header
    // (with room for the sort arrow where the list sorts) and its widest
    // typical value, every text of a control is whole, and every control
    // lies on its page.
    void theDefaultLayoutShowsWholeTexts_data()
    {
        QTest::addColumn<int>("taal");
        // The test runs once for each of the four language indexes, 0 to 3.
        for (int taal = 0; taal < 4; ++taal)
            QTest::addRow("language %d", taal) << taal;
    }
    void theDefaultLayoutShowsWholeTexts()
    {
        QFETCH(int, taal);
        mwfix::openLanguageFile();
        FRMKlanto w;
        mwfix::Catalogue c(QStringLiteral("Wide"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("P"));
        // The carrier carries the widest typical values: price 9999.99, a date, both flags set,
        // and one track of 0:58:58.
        c.carrier({QStringLiteral("S"), QStringLiteral("Al"), 0, 0, 9999.99, mwfix::datum(2000, 12, 28), true, true,
                   {{99, 9999, QStringLiteral("Al"), QStringLiteral("Bo"), mwfix::tijd(0, 58, 58)}}});
        mwfix::show(w, c, taal);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Clicking the keyed nodes in each tree fills the list beside it. A key that finds no node
        // fails with the key named.
        for (const auto &[tree, keys] : {std::pair{w.TreePerformer, QStringList{"GB", "NBO"}},
                                          std::pair{w.TreeSongs, QStringList{"GA", "NAL"}}})
            for (const QString &key : keys) {
                QTreeWidgetItem *node = tree->node(key);
                QVERIFY2(node, qPrintable(key));
                emit tree->nodeClick(node);
            }
        QCoreApplication::processEvents();

        for (platform::ListView *list : {w.Plaat, w.Titels, w.Soorten, w.Plaatsen, w.ListPerformers, w.ListLiedjes}) {
            QVERIFY2(list->rowCount() > 0, qPrintable(list->objectName()));
            for (int col = 0; col < list->columnCount(); ++col) {
                // Hidden columns, such as one of width 0, need no room.
                if (list->header()->isSectionHidden(col))
                    continue;
                const QString where = list->objectName() + QStringLiteral(" column %1 \"").arg(col + 1)
                                      + list->columnText(col) + QStringLiteral("\": width ")
                                      + QString::number(list->columnWidth(col));
                const int width = list->columnWidth(col);
                // Strictly less: the header text alone must leave some slack in the column.
                QVERIFY2(list->fontMetrics().horizontalAdvance(list->columnText(col)) < width, qPrintable(where));
                // The header's size hint covers the text plus the sort indicator where one is
                // shown.
                QVERIFY2(list->header()->sectionSizeHint(col) <= width,
                         qPrintable(where + " header needs " + QString::number(list->header()->sectionSizeHint(col))));
                // The cast reaches sizeHintForColumn through the base class where it is public;
                // the call still dispatches to the list's own override.
                const int cells = static_cast<const QAbstractItemView *>(list)->sizeHintForColumn(col);
                QVERIFY2(cells <= width, qPrintable(where + " cells need " + QString::number(cells)));
            }
        }

        // The editors' controls show their texts and typical values whole.
        w.dtpTijd->setTime(QTime(1, 58, 58));
        w.Prijs->setText(QStringLiteral("9999.99"));
        for (QWidget *control : w.findChildren<QWidget *>()) {
            const QString where = control->objectName() + QStringLiteral(" width ") + QString::number(control->width());
            // Unnamed labels and L[99] are left out of the width check; L[99]'s width comes from
            // the W - 400 rule.
            if (qobject_cast<QCheckBox *>(control) || qobject_cast<QPushButton *>(control)
                || (qobject_cast<QLabel *>(control) && control != w.L[99] && !control->objectName().isEmpty()))
                QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(where));
        }
        // The time editor is checked through its inner line edit, where the text is drawn.
        for (QLineEdit *edit : {w.Prijs, w.dtpTijd->findChild<QLineEdit *>()}) {
            edit->setCursorPosition(0);
            // The cursor's centre at position 0 and at the end measures the drawn span of the
            // text. The end must lie inside the contents rect, or the text has scrolled.
            const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            edit->setCursorPosition(int(edit->text().size()));
            const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            const int advance = edit->fontMetrics().horizontalAdvance(edit->text());
            // One pixel less than the font advance is allowed for rounding.
            QVERIFY2(end - start >= advance - 1 && end <= edit->contentsRect().right(),
                     qPrintable(edit->text() + QStringLiteral(" in ") + QString::number(edit->width())));
        }
        QVERIFY(mwfix::showsWholeDate(w.DTPKoopDatum));

        // Every control lies on its page, and the carrier fields' second row
        // does not overlap.
        for (int p = 0; p < 6; ++p) {
            w.Tab->setCurrentPage(p);
            QCoreApplication::processEvents();
            QWidget *page = w.page(p);
            // Only direct children are checked, since grandchildren lie inside their own parents.
            for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                QVERIFY2(page->rect().contains(control->geometry()),
                         qPrintable(control->objectName() + " on page " + QString::number(p) + QStringLiteral(": %1+%2 of %3")
                                                                  .arg(control->x())
                                                                  .arg(control->width())
                                                                  .arg(page->width())));
        }
        const QList<QWidget *> row{w.Soort[0], w.Reeks, w.Multi, w.Prijs, w.DTPKoopDatum, w.Plaats};
        // Each field's right edge must end strictly before the next field's left, left to right in
        // the grid's order.
        for (int k = 1; k < row.size(); ++k)
            QVERIFY2(row[k - 1]->geometry().right() < row[k]->x(),
                     qPrintable(row[k]->objectName() + QStringLiteral(" at %1, the one before ends at %2")
                                                           .arg(row[k]->x())
                                                           .arg(row[k - 1]->geometry().right())));
        // The catalogue opened for the window is closed so the next language row starts fresh.
        CloseCatalogus();
    }

    void pageControl()
    {
        platform::PageControl tab;
        for (int p = 0; p < 4; ++p)
            tab.addTab(new QWidget, QString::number(p));
        QSignalSpy clicks(&tab, &platform::PageControl::pageClick);
        tab.setCurrentPage(2);
        QCOMPARE(clicks.size(), 1);
        // setCurrentPage fires pageClick once, carrying the page left (0), not the page chosen.
        QCOMPARE(clicks.takeFirst().at(0).toInt(), 0);

        // Disabling the current page, or every page, moves nothing.
        for (int p = 0; p < 4; ++p)
            tab.setPageEnabled(p, false);
        QCOMPARE(tab.currentPage(), 2);
        QCOMPARE(clicks.size(), 0);
        // Even with every page disabled, the current page's widget stays enabled.
        QVERIFY(tab.widget(2)->isEnabled());
        // Code may choose a disabled page; the click tells the previous one.
        tab.setCurrentPage(3);
        QCOMPARE(tab.currentPage(), 3);
        // The click reports page 2, the one just left, while the disabled page 3 is now current.
        QCOMPARE(clicks.takeFirst().at(0).toInt(), 2);
        // The user may not.
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // A mouse click on disabled tab 0 leaves page 3 current and sends no signal.
        QTest::mouseClick(tab.tabBar(), Qt::LeftButton, {}, tab.tabBar()->tabRect(0).center());
        QCOMPARE(tab.currentPage(), 3);
        tab.setPageEnabled(0, true);
        QTest::mouseClick(tab.tabBar(), Qt::LeftButton, {}, tab.tabBar()->tabRect(0).center());
        QCOMPARE(tab.currentPage(), 0);
        // Once tab 0 is enabled again, the user's click moves there and reports the page left, 3.
        QCOMPARE(clicks.takeFirst().at(0).toInt(), 3);
        tab.setTag("0");
        QCOMPARE(tab.tag(), QString("0"));
    }

    void treeView()
    {
        platform::TreeView tree;
        // The fourth argument is the node's tag, read back through the static tag() below.
        QTreeWidgetItem *root = tree.addNode(nullptr, "R", "Root", "~R~o~o~t~");
        QVERIFY(tree.addNode(root, "b", "Beta"));
        // An empty key is not checked for use, so Alpha and Gamma may both be added with one.
        QVERIFY(tree.addNode(root, "", "Alpha"));
        QVERIFY(tree.addNode(root, "", "Gamma"));
        // A key in use adds nothing.
        QCOMPARE(tree.addNode(root, "b", "Other"), nullptr);
        QCOMPARE(root->childCount(), 3);
        // Before sorting, children keep their insertion order.
        QCOMPARE(root->child(0)->text(0), QString("Beta"));
        // Kept sorted by text from now on, and sorted at once.
        tree.setChildrenSorted(root, true);
        tree.addNode(root, "", "alpha 2");
        QStringList texts;
        for (int i = 0; i < root->childCount(); ++i)
            texts << root->child(i)->text(0);
        // "alpha 2" before "Beta" shows that the sort ignores case; a plain code-point order would
        // put "Beta" first.
        QCOMPARE(texts, (QStringList{"Alpha", "alpha 2", "Beta", "Gamma"}));
        // A removed node frees its key.
        tree.removeNode(tree.node("b"));
        QCOMPARE(tree.node("b"), nullptr);
        QVERIFY(tree.addNode(root, "b", "Beta again"));
        QCOMPARE(platform::TreeView::tag(root), QString("~R~o~o~t~"));
        // Five nodes: the root, Alpha, Gamma, alpha 2 and Beta again.
        QCOMPARE(tree.nodeCount(), 5);
        tree.removeChildren(root);
        // removeChildren keeps the root itself, and the removed keys no longer resolve.
        QCOMPARE(tree.nodeCount(), 1);
        QCOMPARE(tree.node("b"), nullptr);
    }
};

PLATORIX_TEST_MAIN(TestMainWindowLayout)
#include "tst_mw_layout.moc"
