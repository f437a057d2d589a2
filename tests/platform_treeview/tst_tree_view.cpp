// Nodes added in one go stand where adding them one by one puts them; the
// keyboard chooses nodes as the mouse does.

#include "platform/text/collation.h"
#include "platform/treeview/tree_view.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

using platform::TreeView;

namespace {

// The three values a child shows (its first-column text, its key and its tag) compared as one, so
// the two trees in batchAsOneByOne can be matched child by child.
struct Shape {
    QString text, key, tag;
    bool operator==(const Shape &) const = default;
};

// "key|text"; an entry without a bar is its own key.
TreeView::NewNode entry(const QString &spec)
{
    // The key runs to the first bar and the text follows it. "a1|Alpha" gives key "a1", text
    // "Alpha" and tag "tag Alpha"; "|Four" gives an empty key; "beta" gives "beta" as both key and
    // text.
    const qsizetype bar = spec.indexOf(QLatin1Char('|'));
    const QString key = bar < 0 ? spec : spec.left(bar);
    const QString text = bar < 0 ? spec : spec.mid(bar + 1);
    return {key, text, QStringLiteral("tag ") + text};
}

// A null parent reads the tree's top-level items, which is where addNode(nullptr, ...) puts nodes.
QList<Shape> childrenOf(const TreeView &tree, const QTreeWidgetItem *parent)
{
    QList<Shape> shapes;
    const int n = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *c = parent ? parent->child(i) : tree.topLevelItem(i);
        shapes.append({c->text(0), TreeView::key(c), TreeView::tag(c)});
    }
    return shapes;
}

// Folds any comparison result to -1, 0 or 1, so it can be matched against the three-way order of
// the byte keys; for example, sign(-7) is 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

// Each private slot runs as a test, and each _data slot feeds rows to the test slot of the same
// name.
class TestTreeView : public QObject {
    Q_OBJECT

private slots:
    void batchAsOneByOne_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("topLevel");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("batch");
        QTest::addColumn<QStringList>("expected"); // the texts in the end

        // The batch's "Beta" ties with the existing "beta" and lands after it, just as a later
        // one-by-one addition would.
        QTest::newRow("equal texts keep arrival order")
            << true << false << QStringList{"beta"} << QStringList{"a1|Alpha", "a2|alpha", "a3|ALPHA", "b|Beta"}
            << QStringList{"Alpha", "alpha", "ALPHA", "beta", "Beta"};
        // Key "c2" differs from the existing key "Cherry", so that node is added; the trailing
        // blank puts "Cherry " after all three Cherry spellings, and "0" sorts before the letters.
        QTest::newRow("among names already there")
            << true << false << QStringList{"Cherry", "Apple", "Cherry "}
            << QStringList{"Banana", "c1|cherry", "Date", "Aardvark", "a1|apple", "c2|Cherry", "0|0"}
            << QStringList{"0", "Aardvark", "Apple", "apple", "Banana", "Cherry", "cherry", "Cherry", "Cherry ", "Date"};
        // A key used earlier in the batch or by a node already there adds
        // nothing; no key is no key, however often.
        QTest::newRow("keys in use") << true << false << QStringList{"x"}
                                     << QStringList{"k|One", "k|Two", "x|Three", "|Four", "|Four"}
                                     << QStringList{"Four", "Four", "One", "x"};
        // Each accented spelling follows its bare one even when it arrives first, and the three
        // Ångström spellings keep their arrival order among themselves.
        QTest::newRow("accents after their letter")
            << true << false << QStringList{"Eerst"}
            << QStringList{"1|Édith", "2|Edith", "3|edith", "4|Zürich", "5|Zurich", "6|Œuvre", "7|Oeuvre", "8|Ångström",
                           "9|\u212Bngstr\u00F6m", "10|A\u030Angstro\u0308m", "11|Angstrom"}
            << QStringList{"Angstrom", "Ångström", "\u212Bngstr\u00F6m", "A\u030Angstro\u0308m", "Edith", "edith",
                           "Édith", "Eerst", "Oeuvre", "Œuvre", "Zurich", "Zürich"};
        // Every spelling lands after the existing "dave" in arrival order, so all of them compare
        // equal to it.
        QTest::newRow("ignorable marks tie") << true << false << QStringList{"dave"}
                                             << QStringList{"1|\u00ADDave", "2|Dave", "3|DAVE", "4|Da\u00ADve"}
                                             << QStringList{"dave", "\u00ADDave", "Dave", "DAVE", "Da\u00ADve"};
        // Enough ties that only a stable sort keeps them in arrival order.
        QStringList many, manyTexts;
        const QStringList spellings{"Dave", "dave", "DAVE", "\u00ADDave", "Anna", "ANNA", "anna"};
        for (int i = 0; i < 60; ++i) {
            // Because 5 and 7 share no factor, i*5 mod 7 walks through all seven spellings; i = 1
            // gives index 5, "ANNA".
            const QString text = spellings.at((i * 5) % spellings.size());
            many << QStringLiteral("%1|%2").arg(i).arg(text);
        }
        // The expected list holds every Anna-like text first, then every Dave-like one, each group
        // in its arrival order; the test is on the whole "i|text" spec, where the digits of the
        // key cannot match "nn".
        for (const bool anna : {true, false})
            for (int i = 0; i < 60; ++i)
                if (many.at(i).contains(QLatin1String("nn"), Qt::CaseInsensitive) == anna)
                    manyTexts << many.at(i).mid(many.at(i).indexOf(QLatin1Char('|')) + 1);
        QTest::newRow("many ties") << true << false << QStringList{} << many << manyTexts;
        // The batch's "M" ties with the existing "m" and goes after it.
        QTest::newRow("sorted top level") << true << true << QStringList{"m"} << QStringList{"z", "a", "n", "1|M"}
                                          << QStringList{"a", "m", "M", "n", "z"};
        // Key "a" is already taken and adds nothing; "|c" has no key, so a second "c" is added;
        // with sorting off, each node goes at the end.
        QTest::newRow("unsorted: arrival order after the rest")
            << false << false << QStringList{"b", "a"} << QStringList{"d", "c", "|c", "a"}
            << QStringList{"b", "a", "d", "c", "c"};
        QTest::newRow("unsorted top level") << false << true << QStringList{} << QStringList{"z", "a"}
                                            << QStringList{"z", "a"};
        // The only entry reuses an existing key, so the tree is left as it was.
        QTest::newRow("nothing new") << true << false << QStringList{"a"} << QStringList{"a"} << QStringList{"a"};
    }
    void batchAsOneByOne()
    {
        QFETCH(bool, sorted);
        QFETCH(bool, topLevel);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, batch);
        QFETCH(QStringList, expected);
        // One tree takes the batch node by node through addNode and the other takes it in one
        // addNodes call; after that, both must match exactly.
        TreeView one, all;
        QTreeWidgetItem *parentOne = nullptr, *parentAll = nullptr;
        if (!topLevel) {
            // The root in each tree has the same key, "R", so it also counts in the key lookups at
            // the end.
            parentOne = one.addNode(nullptr, "R", "Root");
            parentAll = all.addNode(nullptr, "R", "Root");
        }
        for (const QString &text : existing) {
            one.addNode(parentOne, text, text, QStringLiteral("tag ") + text);
            all.addNode(parentAll, text, text, QStringLiteral("tag ") + text);
        }
        // Sorting is switched on after the existing children are in; the expected lists show them
        // ordered by text, not in the order they were added.
        one.setChildrenSorted(parentOne, sorted);
        all.setChildrenSorted(parentAll, sorted);

        QList<TreeView::NewNode> nodes;
        QList<QTreeWidgetItem *> madeOne;
        for (const QString &spec : batch) {
            nodes.append(entry(spec));
            madeOne.append(one.addNode(parentOne, nodes.last().key, nodes.last().text, nodes.last().tag));
        }
        // The result has one slot per entry in nodes, in the same order as the entries.
        const QList<QTreeWidgetItem *> madeAll = all.addNodes(parentAll, nodes);

        const QList<Shape> shapes = childrenOf(all, parentAll);
        QCOMPARE(shapes, childrenOf(one, parentOne));
        QStringList texts;
        for (const Shape &s : shapes)
            texts << s.text;
        QCOMPARE(texts, expected);
        QCOMPARE(madeAll.size(), madeOne.size());
        for (int i = 0; i < madeAll.size(); ++i) {
            // A refused entry must be null in both lists at the same position, so the batch
            // refuses exactly the keys that adding one by one refuses.
            QCOMPARE(madeAll.at(i) == nullptr, madeOne.at(i) == nullptr);
            if (madeAll.at(i))
                QCOMPARE(madeAll.at(i)->text(0), nodes.at(i).text);
        }
        // Every key finds its node; the tree's own nodes included.
        QCOMPARE(all.nodeCount(), one.nodeCount());
        // Nodes with an empty key are skipped, since several nodes may share no key.
        for (const QTreeWidgetItem *n : one.allNodes()) {
            const QString key = TreeView::key(n);
            if (!key.isEmpty())
                QCOMPARE(all.node(key)->text(0), n->text(0));
        }
    }

    // A node added in a batch takes a new tag, frees its key when removed
    // and is not added twice.
    void batchNodesAreOrdinaryNodes()
    {
        TreeView tree;
        QTreeWidgetItem *root = tree.addNode(nullptr, "R", "Root");
        // Each initializer gives key, text and tag, in that order.
        const QList<QTreeWidgetItem *> made = tree.addNodes(root, {{"a", "Alpha", "first"}, {"b", "Beta", ""}});
        QCOMPARE(TreeView::tag(made.at(0)), QString("first"));
        TreeView::setTag(made.at(1), "second");
        QCOMPARE(TreeView::tag(tree.node("b")), QString("second"));
        QCOMPARE(TreeView::key(made.at(1)), QString("b"));
        QCOMPARE(made.at(0)->text(0), QString("Alpha"));
        // Key "a" is taken, so both ways of adding return null for it.
        QCOMPARE(tree.addNode(root, "a", "Again"), nullptr);
        QCOMPARE(tree.addNodes(root, {{"a", "Again", ""}}), QList<QTreeWidgetItem *>{nullptr});
        tree.removeNode(tree.node("a"));
        QCOMPARE(tree.node("a"), nullptr);
        // Once removeNode has freed key "a", a batch may use it again; root is left with "b" and
        // the new "a", two children.
        QVERIFY(tree.addNodes(root, {{"a", "Again", ""}}).at(0));
        QCOMPARE(root->childCount(), 2);
    }

    // The batch orders by collation keys: they must order every pair as the
    // comparison does, ties included.
    // A node the keyboard selects raises the node click once, as a click
    // does; a node selected by code and a key that selects nothing raise none.
    void keyboardChoosesNodes_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("chosen"); // empty: no node click
        // Only root is expanded, so B1 stays hidden: End from A goes to C, and Home from C goes to
        // root.
        QTest::newRow("down") << "A" << int(Qt::Key_Down) << 0 << "B";
        QTest::newRow("up") << "B" << int(Qt::Key_Up) << 0 << "A";
        QTest::newRow("end") << "A" << int(Qt::Key_End) << 0 << "C";
        QTest::newRow("home") << "C" << int(Qt::Key_Home) << 0 << "root";
        // Right on the collapsed B expands it and leaves B selected, so no new node is chosen.
        QTest::newRow("right into the children") << "B" << int(Qt::Key_Right) << 0 << "";
        QTest::newRow("first letter") << "A" << int(Qt::Key_C) << 0 << "C";
        QTest::newRow("enter chooses the node") << "B" << int(Qt::Key_Return) << 0 << "B";
        QTest::newRow("down at the last node") << "C" << int(Qt::Key_Down) << 0 << "";
        QTest::newRow("ctrl+down moves the one selection too") << "A" << int(Qt::Key_Down)
                                                               << int(Qt::ControlModifier) << "B";
        QTest::newRow("shift alone") << "A" << int(Qt::Key_Shift) << 0 << "";
    }
    void keyboardChoosesNodes()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, chosen);
        TreeView tree;
        // Every node's key equals its text, so the row names above can name the nodes.
        TreeView::Node *root = tree.addNode(nullptr, "root", "root");
        for (const char *letter : {"A", "B", "C"})
            tree.addNode(root, letter, letter);
        tree.addNode(tree.node("B"), "B1", "B1");
        // The window must be shown and exposed before it gets key events, and root must be
        // expanded so its children can be reached.
        tree.expandItem(root);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QSignalSpy clicks(&tree, &TreeView::nodeClick);
        // A selection made in code must raise no click, which the next check proves before any key
        // is pressed.
        tree.setCurrentItem(tree.node(from));
        QCOMPARE(clicks.count(), 0);
        QTest::keyClick(&tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (chosen.isEmpty()) {
            QCOMPARE(clicks.count(), 0);
        } else {
            QCOMPARE(clicks.count(), 1);
            // The node clicked is the signal's first argument.
            QCOMPARE(TreeView::key(clicks.at(0).at(0).value<QTreeWidgetItem *>()), chosen);
        }
    }

    void sortKeysOrderAsTheComparison()
    {
        const QStringList texts{"", " ", "  a", "a", "A", "Ab", "ab", "Abc", "Édith", "Edith", "edith", "\u00ADDave",
                                "Dave", "ß", "ss", "SS", "straße", "strasse", "Œuvre", "Oeuvre", "IJsbrand",
                                "\u0132sselmeer", "ijs", "Ångström", "\u212Bngstr\u00F6m", "A\u030Angstro\u0308m",
                                "Ωmega", "Ярослав", "0 uur", "10", "9", "½ Man", "'t Is", "(live)", "\uFF21BC", "ABC",
                                "z", "Zürich", "\U0001F600", QString(QChar(0xD800)), "a\u0301", "á", "ǅemal",
                                "\uFFFF", " \uFFFF"};
        // Every ordered pair is checked, including each text against itself, which must give 0.
        for (const QString &a : texts)
            for (const QString &b : texts) {
                const QByteArray ka = platform::text::sortKey(a), kb = platform::text::sortKey(b);
                // The byte arrays compare byte by byte, so if ka < kb, byKeys is -1 and compare(a,
                // b) must be negative.
                const int byKeys = ka < kb ? -1 : kb < ka ? 1 : 0;
                QVERIFY2(byKeys == sign(platform::text::compare(a, b)),
                         qPrintable(QStringLiteral("%1 / %2").arg(a, b)));
            }
    }
};

PLATORIX_TEST_MAIN(TestTreeView)
#include "tst_tree_view.moc"
