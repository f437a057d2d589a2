#include "main_window/alphabet_trees.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "main_window/sort_after_fill.h"
#include "platform/listview/list_view.h"
#include "platform/treeview/tree_view.h"
#include "shared/text_util.h"


namespace {

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

struct TreeFields {
    QString name;  // the field the tree indexes
    QString order; // the order of its index
};

TreeFields fieldsOf(const FRMKlanto &w, const platform::TreeView *tree)
{
    if (tree == w.TreePerformer)
        return {QStringLiteral("Uitvoerder"), QStringLiteral("\"Uitvoerder\", \"Lied\", \"SerieNR\"")};
    return {QStringLiteral("Lied"), QStringLiteral("\"Lied\", \"Uitvoerder\", \"SerieNR\"")};
}

int nodeDepth(const QTreeWidgetItem *node)
{
    int d = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        ++d;
    return d;
}

} // namespace

QStringList AlphabetGroups()
{
    QStringList groups{QStringLiteral("?"), QStringLiteral("0-9")};
    for (char c = 'A'; c <= 'Z'; ++c)
        groups << QString(QLatin1Char(c));
    return groups;
}

namespace {

// The group of an already trimmed name as one character: 'A' to 'Z', '0'
// for the digits, '?' for the rest, 0 for an empty name. Spares a text per
// name where a group is filled.
QChar groupLetter(QStringView trimmed)
{
    if (trimmed.isEmpty())
        return {};
    const QChar c = trimmed.at(0).toUpper();
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return QLatin1Char('0');
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
        return c;
    // A letter with a mark goes with the letter it is written on.
    if (c.isLetter() && c.decompositionTag() == QChar::Canonical) {
        const QString base = c.decomposition();
        if (!base.isEmpty()) {
            const QChar b = base.at(0).toUpper();
            if (b.unicode() >= 'A' && b.unicode() <= 'Z')
                return b;
        }
    }
    return QLatin1Char('?');
}

QString groupText(QChar letter)
{
    if (letter.isNull())
        return {};
    if (letter == QLatin1Char('0'))
        return QStringLiteral("0-9");
    return QString(letter);
}

QString nameKeyOfTrimmed(const QString &trimmed)
{
    // Most names are Latin-1, whose capitals are one character each (but for
    // ß, which becomes SS): no text-wide case mapping needed.
    QString key(trimmed.size() + 1, Qt::Uninitialized);
    QChar *out = key.data();
    *out++ = QLatin1Char('N');
    for (const QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            *out++ = QChar(u >= 'a' && u <= 'z' ? char16_t(u - ('a' - 'A')) : u);
        else if (u < 0x100 && u != 0xDF)
            *out++ = c.toUpper();
        else
            return QStringLiteral("N") + trimmed.toUpper();
    }
    return key;
}

} // namespace

QString AlphabetGroup(const QString &name) { return groupText(groupLetter(TrimBlanks(name))); }

QString RootKey() { return QStringLiteral("R"); }

QString GroupKey(const QString &group) { return QStringLiteral("G") + group; }

QString NameKey(const QString &name) { return nameKeyOfTrimmed(TrimBlanks(name)); }

void FRMKlanto::VulAlfabetBoom(platform::TreeView *tree, const QString &rootText)
{
    tree->clearNodes();
    tree->setChildrenSorted(nullptr, true);
    QTreeWidgetItem *root = tree->addNode(nullptr, RootKey(), rootText, QString::fromLatin1(kRootTag));
    for (const QString &group : AlphabetGroups())
        tree->addNode(root, GroupKey(group), group);
    root->setExpanded(true);
}

void FRMKlanto::TreePerformer_NodeClick(QTreeWidgetItem *node) { treeNodeClick(TreePerformer, node); }

void FRMKlanto::TreeSongs_NodeClick(QTreeWidgetItem *node) { treeNodeClick(TreeSongs, node); }

void FRMKlanto::treeNodeClick(platform::TreeView *tree, QTreeWidgetItem *node)
{
    if (!node)
        return;
    switch (nodeDepth(node)) {
    case 0: // the root
        return;
    case 1: // a group: filled once, emptied by the next click
        if (node->childCount() > 0) {
            tree->removeChildren(node);
            node->setExpanded(false);
            (tree == TreePerformer ? ListPerformers : ListLiedjes)->clearRows();
            if (tree == TreeSongs)
                listedTitle_.clear();
        } else {
            fillGroup(tree, node);
        }
        return;
    default: // a name
        listName(tree, platform::TreeView::tag(node));
        return;
    }
}

void FRMKlanto::fillGroup(platform::TreeView *tree, QTreeWidgetItem *group)
{
    if (OpenCursor(RsKlanto).recordCount() == 0)
        return;
    const TreeFields f = fieldsOf(*this, tree);
    const QString wanted = group->text(0);
    // A letter or the digits read only their stretch of the index (an accented
    // initial sorts with its base letter), after the names led by a blank,
    // which sort before every letter and digit. Each name still passes
    // AlphabetGroup, so the stretch need only hold every name of the group.
    // The rest group reads every name.
    // Both trees start a stretch at the letter itself (>=), the performer
    // tree too: each name belongs to exactly one group, so a performer named
    // just "A" or "0", passed over there, would stand under no group at all
    // and its songs could never be listed on the performer page.
    struct Range {
        QString from, to; // to empty: no upper end
    };
    QList<Range> ranges;
    if (wanted == QLatin1String("0-9") || (wanted.size() == 1 && wanted.at(0) >= QLatin1Char('A') &&
                                           wanted.at(0) <= QLatin1Char('Z'))) {
        ranges.append(Range{QStringLiteral(" "), QStringLiteral(" ") + QChar(0xFFFF)});
        if (wanted == QLatin1String("0-9"))
            ranges.append(Range{QStringLiteral("0"), QStringLiteral("A")});
        else
            ranges.append(Range{wanted, wanted == QLatin1String("Z") ? QString() : QString(QChar(wanted.at(0).unicode() + 1))});
    } else {
        ranges.append(Range{});
    }
    // Gathered and added in one go; a name whose key is taken (a spelling
    // read earlier) adds nothing, as the tree refuses a key in use.
    const QChar wantedLetter = groupLetter(wanted);
    QList<platform::TreeView::NewNode> found;
    const auto addName = [&](const QString &stored) {
        const QString name = TrimBlanks(stored);
        if (name.isEmpty() || groupLetter(name) != wantedLetter)
            return;
        found.append({nameKeyOfTrimmed(name), name, name});
    };
    for (const Range &r : ranges) {
        QString where;
        QVariantList params;
        if (!r.from.isEmpty()) {
            where = QStringLiteral(" WHERE \"%1\" >= ?").arg(f.name);
            params << r.from;
            if (!r.to.isEmpty()) {
                where += QStringLiteral(" AND \"%1\" < ?").arg(f.name);
                params << r.to;
            }
        }
        // One row per name as the index compares names, in index order,
        // instead of one per song. A name stored in one spelling is that
        // spelling; one stored in several (case, ignorable marks) is read
        // song by song in index order, as only that finds its first spelling
        // of each kind. Byte-wise least and greatest spelling tell the two
        // apart without the temporary table a distinct count builds per name.
        dao::Recordset names = OpenCatalogusDB().openRecordset(
            QStringLiteral("SELECT min(\"%1\" COLLATE BINARY), min(\"%1\" COLLATE BINARY) IS NOT max(\"%1\" COLLATE BINARY)"
                           " FROM \"Klanto\"%2 GROUP BY \"%1\" ORDER BY \"%1\"")
                .arg(f.name, where),
            params);
        for (; !names.eof(); names.moveNext()) {
            if (!names.value(1).toBool()) {
                addName(textOf(names.value(0)));
                continue;
            }
            dao::Recordset spellings = OpenCatalogusDB().openRecordset(
                QStringLiteral("SELECT \"%1\" FROM \"Klanto\" WHERE \"%1\" = ? ORDER BY %2").arg(f.name, f.order),
                {names.value(0)});
            for (; !spellings.eof(); spellings.moveNext())
                addName(textOf(spellings.value(0)));
        }
    }
    tree->addNodes(group, found);
    group->setExpanded(true);
}

void FRMKlanto::listName(platform::TreeView *tree, const QString &name)
{
    const bool performers = tree == TreePerformer;
    platform::ListView *list = performers ? ListPerformers : ListLiedjes;
    list->clearRows();
    if (!performers)
        listedTitle_ = name;
    const TreeFields f = fieldsOf(*this, tree);
    const SortAfterFill sortAfterFill(list);
    // Each song's carrier title and type come from one join; no carrier gives
    // both empty, a carrier whose type is missing gives "?". The two ranges
    // hold every spelling the comparison accepts (case and trailing blanks
    // sort with the name, leading blanks before every letter), so the
    // index is read instead of every song.
    dao::Recordset songs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT k.\"Lied\", k.\"Uitvoerder\", k.\"NR\", k.\"Zijde\", k.\"SerieNR\", k.\"Tijd\","
                       " c.\"SerieNR\" IS NOT NULL, c.\"Titel\", t.\"TypeNR\" IS NOT NULL, t.\"TypeText\""
                       " FROM \"Klanto\" k"
                       " LEFT JOIN \"CdInfo\" c ON c.\"SerieNR\" = trim(k.\"SerieNR\", ' ')"
                       " LEFT JOIN \"Types\" t ON t.\"TypeNR\" = ifnull(c.\"TypeNR\", 0)"
                       " WHERE upper(trim(k.\"%1\")) = upper(?)"
                       " AND ((k.\"%1\" >= ? AND k.\"%1\" < ?) OR (k.\"%1\" >= ' ' AND k.\"%1\" < ?))"
                       " ORDER BY %2, k.rowid")
            .arg(f.name, QString(f.order).replace(QLatin1String(", \""), QLatin1String(", k.\"")).prepend(QLatin1String("k."))),
        {name, name, name + QChar(0xFFFF), QStringLiteral(" ") + QChar(0xFFFF)});
    while (!songs.eof()) {
        const QString serie = TrimBlanks(textOf(songs.value(4)));
        const QVariant nr = songs.value(2);
        const QVariant zijde = songs.value(3);
        const QVariant tijd = songs.value(5);
        const QString nrText = nr.isNull() ? QString() : QString::number(nr.toLongLong());
        const QString zijdeText = zijde.isNull() ? QString() : QString::number(zijde.toLongLong());
        const bool carrier = songs.value(6).toBool();
        const QString titel = carrier ? textOf(songs.value(7)) : QString();
        const QString type =
            !carrier ? QString() : songs.value(8).toBool() ? TrimBlanks(textOf(songs.value(9))) : QStringLiteral("?");
        if (performers)
            list->addRow({TrimBlanks(textOf(songs.value(0))), titel, RechtsUitlijnen(nrText, 4),
                          RechtsUitlijnen(zijdeText, 2), serie, tijd.isNull() ? QString() : TijdText(tijd.toDouble()),
                          type});
        else
            list->addRow({TrimBlanks(textOf(songs.value(1))), TrimBlanks(titel), nrText, zijdeText, serie,
                          TijdLocale(tijd), type});
        songs.moveNext();
    }
}
