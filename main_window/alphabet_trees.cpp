#include "main_window/alphabet_trees.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "platform/treeview/tree_view.h"
#include "shared/text_util.h"

#include <QSet>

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

QString AlphabetGroup(const QString &name)
{
    const QString trimmed = TrimBlanks(name);
    if (trimmed.isEmpty())
        return {};
    QChar c = trimmed.at(0).toUpper();
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return QStringLiteral("0-9");
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
        return QString(c);
    // A letter with a mark goes with the letter it is written on.
    if (c.isLetter()) {
        const QString base = c.decomposition();
        if (!base.isEmpty() && c.decompositionTag() == QChar::Canonical) {
            const QChar b = base.at(0).toUpper();
            if (b.unicode() >= 'A' && b.unicode() <= 'Z')
                return QString(b);
        }
    }
    return QStringLiteral("?");
}

QString RootKey() { return QStringLiteral("R"); }

QString GroupKey(const QString &group) { return QStringLiteral("G") + group; }

QString NameKey(const QString &name) { return QStringLiteral("N") + TrimBlanks(name).toUpper(); }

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
    // Every name is looked at: a name with an accent, a blank or a sign in
    // front stands elsewhere in the index than its group's letter.
    dao::Recordset names = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"%1\" FROM \"Klanto\" ORDER BY %2").arg(f.name, f.order));
    const QString wanted = group->text(0);
    QSet<QString> seen;
    while (!names.eof()) {
        const QString name = TrimBlanks(textOf(names.value(0)));
        if (!name.isEmpty() && AlphabetGroup(name) == wanted) {
            const QString key = NameKey(name);
            if (!seen.contains(key)) {
                seen.insert(key);
                tree->addNode(group, key, name, name);
            }
        }
        names.moveNext();
    }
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
    dao::Recordset songs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Lied\", \"Uitvoerder\", \"NR\", \"Zijde\", \"SerieNR\", \"Tijd\" FROM \"Klanto\""
                       " WHERE upper(trim(\"%1\")) = upper(?) ORDER BY %2")
            .arg(f.name, f.order),
        {name});
    while (!songs.eof()) {
        const QString serie = TrimBlanks(textOf(songs.value(4)));
        const QVariant nr = songs.value(2);
        const QVariant zijde = songs.value(3);
        const QVariant tijd = songs.value(5);
        const QString nrText = nr.isNull() ? QString() : QString::number(nr.toLongLong());
        const QString zijdeText = zijde.isNull() ? QString() : QString::number(zijde.toLongLong());
        const QString titel = GetTitelBySerie(serie);
        const QString type = GetTypeTextBySerie(serie);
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
