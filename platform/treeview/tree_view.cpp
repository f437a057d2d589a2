/*
 * Extends QTreeWidget with a key index and optionally sorted children. keys_ maps every non-empty
 * key to its node, so each add must register its key and each removal must unregister it before
 * the item is deleted. A parent marked sorted, by SortedRole data or by topSorted_ for the top
 * level, gets new nodes placed by collation after equal texts. nodeClick is emitted for item
 * clicks and from keyPressEvent().
 */
#include "platform/treeview/tree_view.h"

#include "platform/text/collation.h"

#include <QKeyEvent>
#include <algorithm>

namespace platform {

namespace {
// These roles are read on column 0 only; KeyRole and TagRole are answered by KeyedNode, while
// SortedRole is stored as ordinary item data.
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
constexpr int SortedRole = Qt::UserRole + 2;

// Key and tag held as members: a role each would cost every one of
// thousands of new nodes a search and an insertion in its role list.
class KeyedNode final : public QTreeWidgetItem {
public:
    KeyedNode(const QString &key, const QString &text, const QString &tag) : key_(key), tag_(tag)
    {
        setText(0, text);
    }

    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == KeyRole)
            return key_;
        if (column == 0 && role == TagRole)
            return tag_;
        return QTreeWidgetItem::data(column, role);
    }

    // Only a real change of key or tag calls emitDataChanged(). Setting KeyRole here does not
    // touch keys_, which still maps the old key.
    void setData(int column, int role, const QVariant &value) override
    {
        if (column != 0 || (role != KeyRole && role != TagRole)) {
            QTreeWidgetItem::setData(column, role, value);
            return;
        }
        QString &field = role == KeyRole ? key_ : tag_;
        const QString text = value.toString();
        if (field == text)
            return;
        field = text;
        emitDataChanged();
    }

private:
    QString key_, tag_;
};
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
    // clear() deletes every item, so keys_ must be emptied as well or it would keep pointers to
    // deleted nodes.
    clear();
    keys_.clear();
}

TreeView::Node *TreeView::addNode(Node *parent, const QString &key, const QString &text, const QString &tag)
{
    if (!key.isEmpty() && keys_.contains(key))
        return nullptr;
    Node *item = makeNode(key, text, tag);
    const int at = insertPosition(parent, text);
    if (parent)
        parent->insertChild(at, item);
    else
        insertTopLevelItem(at, item);
    // Only non-empty keys enter keys_, so any number of keyless nodes may exist side by side.
    if (!key.isEmpty())
        keys_.insert(key, item);
    return item;
}

TreeView::Node *TreeView::makeNode(const QString &key, const QString &text, const QString &tag)
{
    return new KeyedNode(key, text, tag);
}

QList<TreeView::Node *> TreeView::addNodes(Node *parent, const QList<NewNode> &nodes)
{
    // made mirrors nodes index by index, with nullptr for each refused key; fresh holds only the
    // new nodes, in input order.
    QList<Node *> made(nodes.size(), nullptr);
    QList<Node *> fresh;
    fresh.reserve(nodes.size());
    keys_.reserve(keys_.size() + nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const NewNode &n = nodes.at(i);
        if (n.key.isEmpty()) {
            made[i] = makeNode(n.key, n.text, n.tag);
        } else {
            // One look-up: a slot the call made is a free key.
            const qsizetype before = keys_.size();
            // operator[] adds a null slot for an unknown key and grows the hash. An unchanged size
            // means the key was already taken, either by an existing node or by an earlier entry
            // of this same list.
            Node *&slot = keys_[n.key];
            if (keys_.size() == before)
                continue;
            slot = made[i] = makeNode(n.key, n.text, n.tag);
        }
        fresh.append(made[i]);
    }
    if (fresh.isEmpty())
        return made;
    const auto insertRun = [this, parent](int at, const QList<Node *> &run) {
        if (parent)
            parent->insertChildren(at, run);
        else
            insertTopLevelItems(at, run);
    };
    const int existing = parent ? parent->childCount() : topLevelItemCount();
    if (!childrenSorted(parent)) {
        insertRun(existing, fresh);
        return made;
    }
    // Stable, so equal texts keep the order they came in; each goes after
    // the equal texts already there, as insertPosition() places it.
    QList<std::pair<QByteArray, Node *>> keyed;
    keyed.reserve(fresh.size());
    for (Node *item : fresh)
        keyed.append({text::sortKey(item->text(0)), item});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    const auto child = [this, parent](int i) { return parent ? parent->child(i) : topLevelItem(i); };
    // The existing children stay sorted, so each node's place among them is
    // at or after the one before it; runs already inserted shift them.
    int inserted = 0;
    // Example: existing children B, D and new A, C, C, E. A finds 0, both Cs find 1 and E finds 2,
    // giving runs [A] at 0, [C, C] at 1+1 and [E] at 2+3, so the rows end as A B C C D E.
    int lo = 0;
    QList<Node *> run;
    int runAt = -1;
    for (const auto &[sortKey, item] : keyed) {
        int hi = existing;
        const QString &text = item->text(0);
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            // mid + inserted turns an index among the original children into its current row,
            // because every run inserted so far lies before the original children still being
            // searched.
            if (text::lessThan(text, child(mid + inserted)->text(0)))
                hi = mid;
            else
                lo = mid + 1;
        }
        // A new place closes the gathered run: the run is inserted in one call, and the rows after
        // it shift by its size.
        if (lo != runAt && !run.isEmpty()) {
            insertRun(runAt + inserted, run);
            inserted += int(run.size());
            run.clear();
        }
        runAt = lo;
        run.append(item);
    }
    // The last run is still pending after the loop; it is not empty, because fresh was not.
    insertRun(runAt + inserted, run);
    return made;
}

void TreeView::forgetKeys(Node *node)
{
    // Children are handled first, and all of this runs before delete because each key is read from
    // the node itself.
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
    // Taking the last child each time keeps the indices of the earlier children valid.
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
        // Equal texts go to the right, so the result lands just past the last equal child:
        // children A, B, B, C with text B give 3.
        if (text::lessThan(text, other->text(0)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void TreeView::sortChildren(Node *parent)
{
    // All children are taken out, sorted and put back; the stable sort keeps equal texts in their
    // present order.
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
    // Only compared, never followed: the handler may remove the nodes.
    const QList<QTreeWidgetItem *> before = selectedItems();
    QTreeWidget::keyPressEvent(event);
    // A node the keyboard selected is chosen as a click chooses it, once.
    const QList<QTreeWidgetItem *> after = selectedItems();
    // A selection that moved to a node counts as the choice; otherwise Return, Enter or Space
    // choose the current node, so one key emits nodeClick at most once.
    const bool moved = after != before && !after.isEmpty();
    const bool choose = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (moved)
        emit nodeClick(after.first());
    else if (choose && currentItem())
        emit nodeClick(currentItem());
}

} // namespace platform
