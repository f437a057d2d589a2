#pragma once
// A report-style list on QTreeWidget: columns with header text, width in
// twips, 1-based display position and alignment; rows with a text and
// sub-items addressed by column number; several selected rows on demand;
// sorting by a column's text in either order; finding a row by text.
//
// Rows are addressed by their 0-based index in the current order (which
// changes when the list sorts). Columns by their 0-based creation index.

#include "platform/listview/list_contents.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>

namespace platform {

// A row of a ListView: takes its alignment from the column and its order from
// the list, so a later change of either needs no walk over the rows. Holds the
// texts it was made with itself: the item's own store keeps a list of values
// per cell, which for a large list costs more memory, and time to fill it,
// than the texts. A text set later on the row wins over the one it came with.
class ListRow : public QTreeWidgetItem {
public:
    explicit ListRow(const QStringList &cells);
    QVariant data(int column, int role) const override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    QStringList cells_;
};

class ListView : public QTreeWidget, public ListContents {
    Q_OBJECT

public:
    explicit ListView(QWidget *parent = nullptr);
    ~ListView() override;

    // --- Columns -----------------------------------------------------------
    // Removes every column and every row.
    void clearColumns();
    // Appends a column; returns its index.
    int addColumn(const QString &text, int widthTwips = 1440, int alignment = AlignLeft);

    int columnCount() const override;
    QString columnText(int column) const override;
    void setColumnText(int column, const QString &text);
    // The width last set, or the width the user dragged it to (whole pixels).
    // A width of 0 hides the column (a hidden sort key, for instance).
    int columnWidthTwips(int column) const override;
    void setColumnWidthTwips(int column, int twips);
    int columnPosition(int column) const override;
    // Moves the column to the 1-based display position; the others shift.
    void setColumnPosition(int column, int position);
    int columnAlignment(int column) const override;
    void setColumnAlignment(int column, int alignment);

    // --- Rows --------------------------------------------------------------
    int rowCount() const override;
    // Adds a row from its cells (own text first, then sub-items 1, 2, ...).
    // While the list is sorted the row lands at its place in the order;
    // otherwise at the end. Returns the row index it got.
    int addRow(const QStringList &cells);
    // A row not yet in the list, for filling item data and colours before
    // addRows: changes to an item outside the list notify no view.
    static QTreeWidgetItem *newRow(const QStringList &cells);
    // Adds rows made by newRow (the list owns them) as addRow would one by
    // one, in one insertion; a sorted list that was empty sorts them first.
    void addRows(const QList<QTreeWidgetItem *> &rows);
    void removeRow(int row);
    void clearRows();

    QString text(int row, int column) const override;
    // Changing a cell does not move the row; call sort() to reorder.
    void setText(int row, int column, const QString &text);
    QColor textColor(int row, int column) const; // invalid when default
    void setTextColor(int row, int column, const QColor &color);

    // The item behind a row and back, for callers that keep a row across a sort.
    QTreeWidgetItem *rowItem(int row) const;
    int rowOf(const QTreeWidgetItem *item) const;

    // --- Selection ---------------------------------------------------------
    bool multiSelect() const;
    // On: Ctrl/Shift select several rows. Off: one row at most (switching
    // off keeps only the current row selected).
    void setMultiSelect(bool on);
    bool isRowSelected(int row) const override;
    void setRowSelected(int row, bool selected);
    QList<int> selectedRows() const;
    int selectedCount() const;
    // The focus row; -1 when none. Setting it leaves the selection alone.
    int currentRow() const;
    void setCurrentRow(int row);
    void ensureRowVisible(int row);

    // --- Finding -----------------------------------------------------------
    enum class Match { Whole, Prefix };
    // The first row from `from` on whose cell in `column` matches, ignoring
    // case; column -1 looks in every sub-item (columns 1 onwards). -1 when
    // no row matches.
    int findRow(const QString &text, int column = 0, Match match = Match::Whole, int from = 0) const;

    // --- Sorting -----------------------------------------------------------
    // Rows compare by the text of the sort column as the catalogue compares
    // texts (platform/text/collation.h), whatever the process locale; equal
    // texts keep their order.
    bool isSorted() const { return sorted_; }
    // Switching on sorts at once and keeps the order as rows are added.
    void setSorted(bool on);
    int sortKey() const { return sortKey_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Both re-sort at once while the list is sorted.
    void setSortKey(int column);
    void setSortOrder(Qt::SortOrder order);
    // Sorting by `column` compares the texts of `keyColumn` instead, e.g. a
    // hidden column holding "YYYYMMDD" behind a shown "DD/MM/YYYY". -1 undoes.
    void setColumnSortKey(int column, int keyColumn);
    // Reorders the rows now by the sort key and order, sorted or not.
    void sort();
    // Whether the rows stand in the order sort() would give them.
    bool inSortOrder() const;

    // Less-than of two rows under the current sort key (ascending sense).
    bool rowLessThan(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const;

signals:
    // A click on a column header; the column's 0-based index.
    void columnClick(int column);
    // A row clicked with the mouse, or a selection the keyboard changed (the
    // row it reached), once per key. Not for a selection set by code.
    void itemClick(int row);
    // A double-click anywhere in the list.
    void dblClick();
    // Before the list handles a key: Qt key code and modifiers.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A key that types a character (Backspace gives '\b'); after keyDown.
    void keyPress(QChar character);
    // A mouse button released over the rows; position in viewport pixels
    // (map with viewport()->mapToGlobal for a popup menu).
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void onSectionResized(int column, int oldSize, int newSize);
    int effectiveKeyColumn(int column) const;
    int insertPosition(const QTreeWidgetItem &item) const;
    void applyWidth(int column);

    QList<int> widthTwips_;
    QList<int> alignment_;
    QList<int> sortKeyColumn_;
    bool sorted_ = false;
    int sortKey_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool settingWidth_ = false;
};

} // namespace platform
