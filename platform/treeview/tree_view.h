#pragma once
// A tree of nodes with unique keys of our own and a tag text, on
// QTreeWidget. A node may keep its children sorted by text.

#include <QHash>
#include <QString>
#include <QTreeWidget>

namespace platform {

class TreeView : public QTreeWidget {
    Q_OBJECT

public:
    using Node = QTreeWidgetItem;

    explicit TreeView(QWidget *parent = nullptr);

    // Removes every node.
    void clearNodes();
    // Adds a node as the last child of parent (nullptr: a top-level node), or
    // at its place by text when parent keeps its children sorted. An empty
    // key is no key; a key already in use adds nothing and gives nullptr.
    Node *addNode(Node *parent, const QString &key, const QString &text, const QString &tag = {});
    struct NewNode {
        QString key, text, tag;
    };
    // The same nodes in the same places as addNode() for each in turn, but
    // inserted in one go per run of neighbours, and a sorted parent's order
    // found with one collation key per node: a group of thousands of names
    // would otherwise pay a model insertion each. Gives what addNode() gave
    // for each, nullptr where a key was in use.
    QList<Node *> addNodes(Node *parent, const QList<NewNode> &nodes);
    // Removes the node with all its children; their keys become free.
    void removeNode(Node *node);
    // Removes the node's children, keeping the node.
    void removeChildren(Node *node);

    Node *node(const QString &key) const;
    static QString key(const Node *node);
    static QString tag(const Node *node);
    static void setTag(Node *node, const QString &tag);
    // Every node of the tree, parents before their children, in order.
    QList<Node *> allNodes() const;
    int nodeCount() const { return int(allNodes().size()); }

    // nullptr stands for the top level. Switching on sorts at once.
    void setChildrenSorted(Node *parent, bool sorted);
    bool childrenSorted(const Node *parent) const;

signals:
    // A node clicked with the mouse, selected with the keyboard (arrow keys,
    // Home, End, typing its first letters), or chosen with Enter or Space;
    // once per key. Not for a node selected by code.
    void nodeClick(QTreeWidgetItem *node);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int insertPosition(Node *parent, const QString &text) const;
    static Node *makeNode(const QString &key, const QString &text, const QString &tag);
    void sortChildren(Node *parent);
    void forgetKeys(Node *node);

    QHash<QString, Node *> keys_;
    bool topSorted_ = false;
};

} // namespace platform
