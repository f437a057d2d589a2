#include "platform/treeview/tree_view.h"

#include "platform/text/collation.h"

#include <QKeyEvent>
#include <algorithm>

namespace platform {

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
constexpr int SortedRole = Qt::UserRole + 2;
} // namespace

TreeView::TreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            emit nodeClick(item);
    });
}

void TreeView::clearNodes()
{
    clear();
    keys_.clear();
}

TreeView::Node *TreeView::addNode(Node *parent, const QString &key, const QString &text, const QString &tag)
{
    if (!key.isEmpty() && keys_.contains(key))
        return nullptr;
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, KeyRole, key);
    item->setData(0, TagRole, tag);
    const int at = insertPosition(parent, text);
    if (parent)
        parent->insertChild(at, item);
    else
        insertTopLevelItem(at, item);
    if (!key.isEmpty())
        keys_.insert(key, item);
    return item;
}

void TreeView::forgetKeys(Node *node)
{
    for (int i = 0; i < node->childCount(); ++i)
        forgetKeys(node->child(i));
    const QString k = key(node);
    if (!k.isEmpty())
        keys_.remove(k);
}

void TreeView::removeNode(Node *node)
{
    if (!node)
        return;
    forgetKeys(node);
    delete node;
}

void TreeView::removeChildren(Node *node)
{
    if (!node)
        return;
    while (node->childCount() > 0)
        removeNode(node->child(node->childCount() - 1));
}

TreeView::Node *TreeView::node(const QString &key) const { return keys_.value(key, nullptr); }

QString TreeView::key(const Node *node) { return node ? node->data(0, KeyRole).toString() : QString(); }

QString TreeView::tag(const Node *node) { return node ? node->data(0, TagRole).toString() : QString(); }

void TreeView::setTag(Node *node, const QString &tag)
{
    if (node)
        node->setData(0, TagRole, tag);
}

QList<TreeView::Node *> TreeView::allNodes() const
{
    QList<Node *> nodes;
    const auto walk = [&nodes](auto &&self, Node *n) -> void {
        nodes.append(n);
        for (int i = 0; i < n->childCount(); ++i)
            self(self, n->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(walk, topLevelItem(i));
    return nodes;
}

bool TreeView::childrenSorted(const Node *parent) const
{
    return parent ? parent->data(0, SortedRole).toBool() : topSorted_;
}

void TreeView::setChildrenSorted(Node *parent, bool sorted)
{
    if (parent)
        parent->setData(0, SortedRole, sorted);
    else
        topSorted_ = sorted;
    if (sorted)
        sortChildren(parent);
}

int TreeView::insertPosition(Node *parent, const QString &text) const
{
    const int n = parent ? parent->childCount() : topLevelItemCount();
    if (!childrenSorted(parent))
        return n;
    // After equal texts, so equal texts keep the order they came in.
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const Node *other = parent ? parent->child(mid) : topLevelItem(mid);
        if (text::lessThan(text, other->text(0)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void TreeView::sortChildren(Node *parent)
{
    QList<Node *> children = parent ? parent->takeChildren() : QList<Node *>();
    if (!parent)
        while (topLevelItemCount() > 0)
            children.append(takeTopLevelItem(0));
    std::stable_sort(children.begin(), children.end(),
                     [](const Node *a, const Node *b) { return text::lessThan(a->text(0), b->text(0)); });
    if (parent)
        parent->addChildren(children);
    else
        addTopLevelItems(children);
}

void TreeView::keyPressEvent(QKeyEvent *event)
{
    QTreeWidget::keyPressEvent(event);
    const bool choose = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (choose && currentItem())
        emit nodeClick(currentItem());
}

} // namespace platform
