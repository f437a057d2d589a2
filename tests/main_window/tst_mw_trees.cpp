// The alphabet trees: reset, groups filled on a click, names and their songs,
// and the way from a tree list to the song on the songs page.

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "main_window/alphabet_trees.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "platform/treeview/tree_view.h"
#include "shared/text_util.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QSet>

using platform::TreeView;

namespace {

// Texts in column 0 of a node's direct children, in tree order; a null node gives an empty list,
// because the loop condition checks the node before each step.
QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// Every cell of one list row, from column 0 up to columnCount, so a whole row can be compared with
// one expected list.
QStringList rowOf(const platform::ListView *list, int row)
{
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c)
        cells << list->text(row, c);
    return cells;
}

// One column's texts down every row of the list, top to bottom.
QStringList columnOf(const platform::ListView *list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->rowCount(); ++r)
        texts << list->text(r, column);
    return texts;
}


// The names of a group as a reading of every name in index order gives them:
// each name that AlphabetGroup files there, the first spelling of each.
QStringList namesByFullReading(const QString &field, const QString &order, const QString &group)
{
    // The field and order are written into the statement text, so callers pass a column name and
    // an ORDER BY list, never a value to match.
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"%1\" FROM \"Klanto\" ORDER BY %2").arg(field, order));
    QStringList names;
    QSet<QString> seen;
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = TrimBlanks(rs.value(0).toString());
        // Blank names are skipped, as are names filed under another group and any later spelling
        // whose NameKey was already met. Of " Dave", "  dave" and "Dave", only the one the ORDER
        // BY yields first is kept.
        if (name.isEmpty() || AlphabetGroup(name) != group || seen.contains(NameKey(name)))
            continue;
        // Recording the key drops later case or outer-blank variants of the same name.
        seen.insert(NameKey(name));
        names << name;
    }
    return names;
}

// A name's songs as song-by-song lookups give them: serial, side, number,
// carrier title and type text, in index order.
QList<QStringList> songsByLookups(const QString &field, const QString &order, const QString &name, bool trimTitle)
{
    // The match is on the trimmed field, without regard to case, with the name bound as a
    // parameter. The rows come back in the same order the trees are read in.
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"SerieNR\", \"Zijde\", \"NR\" FROM \"Klanto\" WHERE upper(trim(\"%1\")) = upper(?)"
                       " ORDER BY %2")
            .arg(field, order),
        {name});
    QList<QStringList> rows;
    for (; !rs.eof(); rs.moveNext()) {
        // The serial is trimmed before the title and type lookups use it.
        const QString serie = TrimBlanks(rs.value(0).toString());
        // The carrier title is trimmed only when trimTitle is set, which the caller does for the
        // songs tree.
        rows << QStringList{serie, rs.value(1).toString(), rs.value(2).toString(), trimTitle ? TrimBlanks(GetTitelBySerie(serie)) : GetTitelBySerie(serie),
                            GetTypeTextBySerie(serie)};
    }
    return rows;
}

} // namespace

// Each test starts from init with a new window showing the sample catalogue. cleanup then fails
// the test if any language text was missing or any message was shown.
class TestMainWindowTrees : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Replaced in init. Tests that need other data also build a new window with their own
    // catalogue here.
    std::unique_ptr<FRMKlanto> w_;
    // The catalogue the window was shown with. It is rebuilt by the same tests that rebuild the
    // window.
    std::unique_ptr<mwfix::Catalogue> c_;

    FRMKlanto &w() { return *w_; }

    // true selects the performers tree, false the songs tree.
    TreeView *tree(bool performers) { return performers ? w().TreePerformer : w().TreeSongs; }

    void click(TreeView *t, const QString &key)
    {
        QTreeWidgetItem *node = t->node(key);
        // A missing key fails with the key itself as the message.
        QVERIFY2(node, qPrintable(key));
        // Through the control's own signal, as a click arrives.
        emit t->nodeClick(node);
    }

private slots:
    // The language file is opened once for all tests, since cleanup checks every text the window
    // asked for against it.
    void initTestCase() { mwfix::openLanguageFile(); }

    void init()
    {
        // Answers from an earlier test would otherwise count as messages in this one.
        answers_.clear();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Sample"));
        mwfix::buildSample(*c_);
        mwfix::show(w(), *c_);
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        // The catalogue is closed before the window and the fixture that built it are destroyed.
        CloseCatalogus();
        w_.reset();
        c_.reset();
    }

    void groupOfAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        // The group is taken from the first non-blank character, without regard to case. An
        // accented Latin letter files under its base letter and a digit under "0-9".
        QTest::newRow("capital") << "Abba" << "A";
        QTest::newRow("small letter") << "abba" << "A";
        QTest::newRow("blanks before") << "  zappa" << "Z";
        QTest::newRow("digit") << "1999" << "0-9";
        QTest::newRow("acute E") << "Édith" << "E";
        QTest::newRow("small c cedilla") << "ça va" << "C";
        // A leading sign or a non-Latin letter files under "?". An all-blank name gets the empty
        // group.
        QTest::newRow("apostrophe") << "'t Is" << "?";
        QTest::newRow("parenthesis") << "(Sittin' On)" << "?";
        QTest::newRow("no Latin letter") << "Ωmega" << "?";
        QTest::newRow("blank") << "   " << "";
    }
    void groupOfAName()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QCOMPARE(AlphabetGroup(name), group);
    }

    // A name's key is its trimmed capitals in every script.
    void nameKeyIsTheTrimmedCapitals()
    {
        // These names have capitals that differ in length, characters outside the Basic
        // Multilingual Plane (stored as surrogate pairs), titlecase and dotted or dotless i forms.
        QStringList names{" abba ", "straße", "ǅemal", "\uFB01ne", "İstanbul", "ıslak", "µ-Ziq", "ÿ", "Ωmega",
                          "\U0001D41A\U00010428", "Œuvre", "ʼn"};
        // Every code unit from 1 to 0x2FF between "a" and "b". For example, u = 0xDF gives "aßb".
        for (char16_t u = 1; u < 0x300; ++u)
            names << QStringLiteral("a") + QChar(u) + QStringLiteral("b");
        for (const QString &name : names)
            QCOMPARE(NameKey(name), QStringLiteral("N") + TrimBlanks(name).toUpper());
    }

    void resetGivesTheBareIndex_data()
    {
        QTest::addColumn<bool>("performers");
        QTest::newRow("performers") << true;
        QTest::newRow("songs") << false;
    }
    void resetGivesTheBareIndex()
    {
        QFETCH(bool, performers);
        TreeView *t = tree(performers);
        // Filling four groups first makes sure the reset has child nodes to remove.
        for (const char *g : {"GA", "GB", "GE", "G?"})
            click(t, QString::fromLatin1(g));
        // 29 is the bare tree: the root plus one node for each group.
        QVERIFY(t->nodeCount() > 29);

        // The reset runs twice: once from a filled tree, once from an already bare one. Both must
        // give the same result.
        for (int pass = 0; pass < 2; ++pass) {
            w().VulAlfabetBoom(t, QStringLiteral("Root"));
            const QList<QTreeWidgetItem *> nodes = t->allNodes();
            QCOMPARE(nodes.size(), 29);
            QStringList texts;
            for (const QTreeWidgetItem *n : nodes)
                texts << n->text(0);
            // The root text, then each group in AlphabetGroups order. That makes 28 groups.
            QCOMPARE(texts, QStringList{"Root"} + AlphabetGroups());
            QCOMPARE(AlphabetGroups().mid(0, 3), (QStringList{"?", "0-9", "A"}));
            // Only the root carries a tag and starts expanded. Groups start untagged, empty and
            // collapsed until clicked.
            QCOMPARE(TreeView::tag(nodes.first()), QString(kRootTag));
            QVERIFY(nodes.first()->isExpanded());
            for (const QTreeWidgetItem *group : nodes.mid(1)) {
                QCOMPARE(TreeView::tag(group), QString());
                QCOMPARE(group->childCount(), 0);
                QVERIFY(!group->isExpanded());
            }
        }
    }

    void groupsFilledOnAClick_data()
    {
        QTest::addColumn<bool>("performers");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("names");
        // ABBA and Abba are one performer, written as the first in index order.
        QTest::newRow("A, two spellings") << true << "A" << QStringList{"ABBA"};
        // A performer named like a group still gets its node.
        QTest::newRow("one-letter performer") << true << "B" << QStringList{"B", "Benny Neyman"};
        // An accented name neither ends the fill nor goes missing.
        QTest::newRow("accented performer") << true << "E" << QStringList{"Édith Piaf", "Ensemble"};
        // No sample performer starts with a digit or a sign.
        QTest::newRow("no performer under ?") << true << "?" << QStringList{};
        QTest::newRow("no performer under 0-9") << true << "0-9" << QStringList{};
        QTest::newRow("The Beatles") << true << "T" << QStringList{"The Beatles"};
        // Titles led by an apostrophe or a parenthesis land under "?", in index order.
        QTest::newRow("signed titles") << false << "?"
                                       << QStringList{"'t Is Weer Voorbij", "(Sittin' On) The Dock of the Bay"};
        QTest::newRow("numeric title") << false << "0-9" << QStringList{"1999"};
        // A title that is only the letter "A" still gets its own node under group A.
        QTest::newRow("one-letter title") << false << "A" << QStringList{"A"};
        QTest::newRow("titles under L") << false << "L"
                                        << QStringList{"La Vie en rose", "Love", "Love Me Do", "Lovely"};
        // A group with no names stays empty after the click.
        QTest::newRow("empty letter") << false << "X" << QStringList{};
    }
    void groupsFilledOnAClick()
    {
        QFETCH(bool, performers);
        QFETCH(QString, group);
        QFETCH(QStringList, names);
        TreeView *t = tree(performers);
        click(t, GroupKey(group));
        QTreeWidgetItem *node = t->node(GroupKey(group));
        QCOMPARE(childTexts(node), names);
        // A group is expanded only when the click gave it children.
        if (!names.isEmpty())
            QVERIFY(node->isExpanded());
        // Each name node's tag is its own text.
        for (int i = 0; i < node->childCount(); ++i)
            QCOMPARE(TreeView::tag(node->child(i)), names.at(i));
        // Every key of the tree is unique and a group's key no name's.
        QSet<QString> keys;
        for (const QTreeWidgetItem *n : t->allNodes())
            keys.insert(TreeView::key(n));
        // If the set is as large as the node count, no two nodes share a key. For example, group
        // "B" and performer "B" must have different keys.
        QCOMPARE(keys.size(), t->nodeCount());
    }

    // Names led by blanks, accents, ligatures, other scripts and signs, in
    // every group of both trees, and each name's songs, come out as a reading
    // of every name and song-by-song lookups give them.
    void groupsAndSongsAsAFullReading()
    {
        // The sample catalogue is closed, and the window is rebuilt over a catalogue holding only
        // these odd names.
        CloseCatalogus();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Odd"));
        // Two carrier types, the second with outer blanks.
        c_->type(0, QStringLiteral("CD")).type(1, QStringLiteral(" LP ")).place(0, QStringLiteral("?"));
        const QStringList odd{QStringLiteral(" Dave"), QStringLiteral("  dave"), QStringLiteral("Dave"),
                              QStringLiteral("Édith"), QStringLiteral("édith"), QStringLiteral("Edith"),
                              QStringLiteral("Œuvre"), QStringLiteral("Oeuvre"), QStringLiteral("ßach"),
                              QStringLiteral("Straße"), QStringLiteral("SSa"), QStringLiteral("IJsbrand"),
                              QStringLiteral("\u0132sselmeer"), QStringLiteral("ijs"), QStringLiteral("Ångström"),
                              QStringLiteral("\u212Bngstr\u00F6m"), QStringLiteral("Øystein"), QStringLiteral("Zürich"),
                              QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral(" zz top"),
                              QStringLiteral("Ωmega"), QStringLiteral("Ярослав"), QStringLiteral("0 uur"),
                              QStringLiteral(" 9 to 5"), QStringLiteral("½ Man"), QStringLiteral("¡Olé!"),
                              QStringLiteral("Đorđe"), QStringLiteral("Łódź"), QStringLiteral("\u00ADDave"),
                              QStringLiteral("\u0661\u0662"), QStringLiteral("ǅemal"), QStringLiteral("\uFF21BC"),
                              QStringLiteral("'t Is"), QStringLiteral(" (live)"), QStringLiteral("ça va"),
                              QStringLiteral("Ça Va"), QStringLiteral("ıslak"), QStringLiteral("Kelvin \u212A"),
                              // Names that are their group's letter or digit have a group too.
                              QStringLiteral("a"), QStringLiteral("0")};
        // Each name as a title and as a performer, over carriers of two types;
        // equal names on one carrier keep their order by side and number.
        QList<mwfix::Carrier> carriers{{QStringLiteral("Ab-1"), QStringLiteral(" Eerste "), 0, 0},
                                       {QStringLiteral("É-2"), QStringLiteral("Tweede"), 1, 0},
                                       {QStringLiteral("E-2"), QStringLiteral("Derde"), 1, 0}};
        // With 41 names, 7i+3 and 5i+1 taken mod 41 each visit every index once. So every name
        // leads two songs as a title and two as a performer. Example for i = 2: carrier "E-2",
        // side 1, number 3, title "Dave", performer "Zürich". A second song on side 3, number 3,
        // has title "IJsbrand" and performer "Dave".
        for (int i = 0; i < odd.size(); ++i) {
            mwfix::Carrier &c = carriers[i % carriers.size()];
            c.songs.append({1 + i % 2, i + 1, odd.at(i), odd.at((i * 7 + 3) % odd.size()), mwfix::tijd(0, 3, i % 60)});
            // The second song of each name has no length.
            c.songs.append({3, i + 1, odd.at((i * 5 + 1) % odd.size()), odd.at(i), QVariant()});
        }
        for (const mwfix::Carrier &c : carriers)
            c_->carrier(c);
        mwfix::show(w(), *c_);
        // A song filed under another case of its carrier's serial.
        OpenCatalogusDB().execute(
            "INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\") VALUES (?, 4, 1, ?, ?)",
            {QStringLiteral("AB-1"), QStringLiteral("Dave"), QStringLiteral("Edith")});

        // The lists unsorted: the rows stand in the order the fill gives them.
        w().ListPerformers->setSorted(false);
        // Sorting is off so the rows stay in the order the fill reads them, which songsByLookups
        // reproduces.
        w().ListLiedjes->setSorted(false);
        for (const bool performers : {true, false}) {
            TreeView *t = tree(performers);
            const QString field = performers ? QStringLiteral("Uitvoerder") : QStringLiteral("Lied");
            // The same index orders the fill is expected to read in: name first, then the other
            // name, then serial.
            const QString order = performers ? QStringLiteral("\"Uitvoerder\", \"Lied\", \"SerieNR\"")
                                             : QStringLiteral("\"Lied\", \"Uitvoerder\", \"SerieNR\"");
            int total = 0;
            for (const QString &group : AlphabetGroups()) {
                // Every group of both trees is filled and compared with a full reading of the
                // catalogue.
                click(t, GroupKey(group));
                QTreeWidgetItem *node = t->node(GroupKey(group));
                const QStringList expected = namesByFullReading(field, order, group);
                QCOMPARE(childTexts(node), expected);
                total += expected.size();
                for (const QString &name : expected) {
                    // Clicking a name lists its songs in the tree's list.
                    click(t, NameKey(name));
                    const platform::ListView *list = performers ? w().ListPerformers : w().ListLiedjes;
                    const QList<QStringList> songs = songsByLookups(field, order, name, !performers);
                    QCOMPARE(list->rowCount(), songs.size());
                    for (int r = 0; r < songs.size(); ++r) {
                        const QStringList row = rowOf(list, r);
                        // List columns 4, 3, 2, 1 and 6 hold serial, side, number, carrier title
                        // and type. Side and number are compared trimmed because the list pads
                        // them, as in "   1" and " 2".
                        QCOMPARE((QStringList{row.at(4), row.at(3).trimmed(), row.at(2).trimmed(), row.at(1), row.at(6)}),
                                 songs.at(r));
                    }
                }
            }
            // Guards against both sides coming out empty, which would make every comparison pass.
            QVERIFY(total > 30);
        }
    }

    void clickingAFilledGroupEmptiesIt()
    {
        click(w().TreePerformer, GroupKey("T"));
        click(w().TreePerformer, NameKey("The Beatles"));
        // The sample catalogue has five songs by The Beatles.
        QCOMPARE(w().ListPerformers->rowCount(), 5);
        // A second click on a filled group empties it, collapses it and clears the list shown for
        // its name.
        click(w().TreePerformer, GroupKey("T"));
        QCOMPARE(w().TreePerformer->node(GroupKey("T"))->childCount(), 0);
        QVERIFY(!w().TreePerformer->node(GroupKey("T"))->isExpanded());
        QCOMPARE(w().ListPerformers->rowCount(), 0);
        // Filled again from the catalogue as it is now.
        OpenCatalogusDB().execute(
            "INSERT INTO \"Klanto\" (\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\") VALUES (?, 1, 9, ?, ?)",
            {QStringLiteral("CD-001"), QStringLiteral("Extra"), QStringLiteral("Toto")});
        // The refill reads the catalogue again, so the inserted "Toto" row appears.
        click(w().TreePerformer, GroupKey("T"));
        QCOMPARE(childTexts(w().TreePerformer->node(GroupKey("T"))), (QStringList{"The Beatles", "Toto"}));
        // The root does nothing.
        const int before = w().TreePerformer->nodeCount();
        // Clicking the root changes nothing.
        click(w().TreePerformer, RootKey());
        QCOMPARE(w().TreePerformer->nodeCount(), before);
    }

    // The arrow keys walk the tree as clicks do: each node reached lists its
    // songs, a group reached again is emptied.
    void theKeyboardWalksTheTree()
    {
        // The window is shown on page 4 and exposed, so key presses reach TreePerformer.
        w().Tab->setCurrentPage(4);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        TreeView *t = w().TreePerformer;
        click(t, GroupKey("T"));
        t->setCurrentItem(t->node(GroupKey("T")));
        // Making a group current fills nothing by itself. The group was filled by the click.
        QCOMPARE(w().ListPerformers->rowCount(), 0);
        QTest::keyClick(t, Qt::Key_Down);
        // Down moves to the first child and lists its five songs.
        QCOMPARE(t->currentItem()->text(0), QStringLiteral("The Beatles"));
        QCOMPARE(w().ListPerformers->rowCount(), 5);
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(t->currentItem(), t->node(GroupKey("T")));
        // Going back to the group counts as reaching it again, so it is emptied and its list
        // cleared.
        QCOMPARE(t->node(GroupKey("T"))->childCount(), 0);
        QCOMPARE(w().ListPerformers->rowCount(), 0);
    }

    void aPerformersSongs()
    {
        click(w().TreePerformer, GroupKey("T"));
        click(w().TreePerformer, NameKey("The Beatles"));
        // The performer list's first column, sorted by title.
        QCOMPARE(columnOf(w().ListPerformers, 0), (QStringList{"Come Together", "Eleanor Rigby", "Here Comes the Sun",
                                                                "Love Me Do", "Something"}));
        // Row layout: title, carrier title, number padded to four, side padded to two, serial,
        // length (blank when the song has none), type.
        QCOMPARE(rowOf(w().ListPerformers, 1),
                 (QStringList{"Eleanor Rigby", "Greatest Hits", "   1", " 2", "LP-010", "", "LP"}));
        QCOMPARE(rowOf(w().ListPerformers, 2), (QStringList{"Here Comes the Sun", "Abbey Road", "  12", " 2", "CD-001",
                                                            TijdText(mwfix::tijd(0, 3, 5).toDouble()), "CD"}));
        // Both spellings of one performer.
        click(w().TreePerformer, GroupKey("A"));
        // The key is built from capitals, so "abba" reaches the node of every spelling. Their
        // three songs are listed together.
        click(w().TreePerformer, NameKey("abba"));
        QCOMPARE(w().ListPerformers->rowCount(), 3);
    }

    // Spellings of one performer that differ in case, outer blanks and the
    // songs they lead: the node keeps the spelling read first (blank-led names
    // before the letter, then by name, title, carrier and storing order), and
    // the sorted list keeps equal titles in the order they were read.
    void spellingsAndTiesOfAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("rows"); // title, serial, side
        // The four "Alpha" rows come before "Beta" and "Zebra" but keep the order they were read,
        // not an order by serial or side.
        QTest::newRow("blank-led first") << "abba"
                                         << QStringList{"Alpha S-2 2", "Alpha S-2 1", "Alpha S-3 1",
                                                        "Alpha S-1 2", "Beta S-3 3",  "Zebra S-1 1"};
        QTest::newRow("stored first among equals") << "ACE" << QStringList{"Other S-3 4", "Song S-2 3", "Song S-2 4"};
    }
    void spellingsAndTiesOfAName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, rows);
        CloseCatalogus();
        w_ = std::make_unique<FRMKlanto>();
        c_ = std::make_unique<mwfix::Catalogue>(QStringLiteral("Spellings"));
        // Each carrier's last list holds songs given as side, number, title, performer and length.
        c_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        const QVariant none;
        c_->carrier({QStringLiteral("S-1"), QStringLiteral("Een"), 0, 0, none, none, false, false,
                     {{1, 1, QStringLiteral("Zebra"), QStringLiteral("abba"), none},
                      {2, 1, QStringLiteral("Alpha"), QStringLiteral("ABBA "), none}}});
        c_->carrier({QStringLiteral("S-2"), QStringLiteral("Twee"), 0, 0, none, none, false, false,
                     {{2, 1, QStringLiteral("Alpha"), QStringLiteral("ABBA"), none},
                      {1, 1, QStringLiteral("Alpha"), QStringLiteral("Abba"), none},
                      {3, 1, QStringLiteral("Song"), QStringLiteral("ACE"), none},
                      {4, 1, QStringLiteral("Song"), QStringLiteral("Ace"), none}}});
        c_->carrier({QStringLiteral("S-3"), QStringLiteral("Drie"), 0, 0, none, none, false, false,
                     {{1, 1, QStringLiteral("Alpha"), QStringLiteral("abba"), none},
                      {3, 1, QStringLiteral("Beta"), QStringLiteral(" abba"), none},
                      {4, 1, QStringLiteral("Other"), QStringLiteral("ace "), none}}});
        mwfix::show(w(), *c_);

        click(w().TreePerformer, GroupKey("A"));
        // Every abba spelling makes one node and every ace spelling another.
        QCOMPARE(childTexts(w().TreePerformer->node(GroupKey("A"))), (QStringList{"abba", "ACE"}));
        click(w().TreePerformer, NameKey(name));
        QStringList got;
        for (int r = 0; r < w().ListPerformers->rowCount(); ++r)
            got << QStringList{w().ListPerformers->text(r, 0), w().ListPerformers->text(r, 4),
                               w().ListPerformers->text(r, 3).trimmed()}
                       .join(QLatin1Char(' '));
        // Rows are compared as "title serial side", with padding trimmed from the side.
        QCOMPARE(got, rows);
    }

    void aTitlesRecordings()
    {
        click(w().TreeSongs, GroupKey("0-9"));
        click(w().TreeSongs, NameKey("1999"));
        // Only one song carries the title 1999.
        QCOMPARE(w().ListLiedjes->rowCount(), 1);
        // In the songs list the performer comes first, number and side are not padded, and the
        // length is shown with TijdLocale.
        QCOMPARE(rowOf(w().ListLiedjes, 0), (QStringList{"Prince", "Greatest Hits", "3", "1", "LP-010",
                                                         TijdLocale(mwfix::tijd(0, 6, 15)), "LP"}));
        // The window remembers which title the list was filled for.
        QCOMPARE(w().listedSongTitle(), QString("1999"));
    }

    void fromATreeListToTheSong()
    {
        w().Tab->setCurrentPage(4);
        click(w().TreePerformer, GroupKey("T"));
        click(w().TreePerformer, NameKey("The Beatles"));
        const int row = columnOf(w().ListPerformers, 0).indexOf("Here Comes the Sun");
        w().ListPerformers->setRowSelected(row, true);
        emit w().ListPerformers->dblClick();
        // A double-click switches to page 0, makes the song's carrier current and selects the
        // song's row in Plaat.
        QCOMPARE(w().Tab->currentPage(), 0);
        QCOMPARE(CurSerieNR, QString("CD-001"));
        QCOMPARE(w().Plaat->selectedRows(), QList<int>{3});

        // The title the list was filled for, even after another node was chosen.
        w().Tab->setCurrentPage(5);
        click(w().TreeSongs, GroupKey("L"));
        click(w().TreeSongs, NameKey("Love"));
        // Making group A current does not change which title the list belongs to.
        w().TreeSongs->setCurrentItem(w().TreeSongs->node(GroupKey("A")));
        w().ListLiedjes->setRowSelected(0, true);
        // The jump follows "Love", the remembered title, to carrier CD-003.
        emit w().ListLiedjes->dblClick();
        QCOMPARE(w().Tab->currentPage(), 0);
        QCOMPARE(CurSerieNR, QString("CD-003"));
        QCOMPARE(w().Plaat->selectedRows(), QList<int>{1});
    }

    void leavingATreePageEmptiesItsList()
    {
        w().Tab->setCurrentPage(4);
        click(w().TreePerformer, GroupKey("T"));
        click(w().TreePerformer, NameKey("The Beatles"));
        // Leaving page 4 and coming back clears the list.
        w().Tab->setCurrentPage(0);
        w().Tab->setCurrentPage(4);
        QCOMPARE(w().ListPerformers->rowCount(), 0);
        // The filled group keeps its one child.
        QCOMPARE(w().TreePerformer->node(GroupKey("T"))->childCount(), 1);
    }
};

PLATORIX_TEST_MAIN(TestMainWindowTrees)
#include "tst_mw_trees.moc"
