/*
 * Presents QTreeWidget as a flat report list whose rows are ListRow items and whose columns carry
 * extra state in three lists: twips width, alignment and a sort-key redirection. The three lists
 * stay in step with the column count. ListRow asks its view for alignment and ordering, so
 * changing a column's alignment or the sort key touches no row. Widths go from twips to pixels in
 * applyWidth and come back from user drags in onSectionResized; settingWidth_ keeps the two apart.
 * While sorted_ is on, addRow and addRows place rows by binary search, and sort() hands the full
 * reorder to the model, which compares through ListRow::operator< and rowLessThan.
 */
#include "platform/listview/list_view.h"

#include "platform/listview/twips.h"
#include "platform/text/collation.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Any value other than AlignRight or AlignCentre falls to left, so an unknown alignment such as 5
// shows left-aligned; every case is vertically centred.
Qt::Alignment alignmentFlags(int alignment)
{
    switch (alignment) {
    case AlignRight: return Qt::AlignRight | Qt::AlignVCenter;
    case AlignCentre: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

ListRow::ListRow(const QStringList &cells) : QTreeWidgetItem(QTreeWidgetItem::UserType), cells_(cells) {}

// Text comes first from data set on the item later, then from cells_. Alignment comes from the
// owning ListView's column. Every other role uses the item's own store.
QVariant ListRow::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // A text set later on the row wins over the one it came with.
        if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid())
            return set;
        // A column past the cells the row was made with gives an invalid value, which reads as
        // empty text.
        return column >= 0 && column < cells_.size() ? QVariant(cells_.at(column)) : QVariant();
    case Qt::TextAlignmentRole:
        // treeWidget() is null for a row made by newRow and not yet added, so such a row falls
        // back to the item's stored alignment.
        if (const auto *list = qobject_cast<const ListView *>(treeWidget()))
            return QVariant::fromValue(alignmentFlags(list->columnAlignment(column)));
        break;
    default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
}

// rowLessThan always compares in ascending sense; any reversal for descending order is done by
// whoever calls this comparison.
bool ListRow::operator<(const QTreeWidgetItem &other) const
{
    if (const auto *list = qobject_cast<const ListView *>(treeWidget()))
        return list->rowLessThan(*this, other);
    // An item that is not in a ListView uses QTreeWidgetItem's own text comparison.
    return QTreeWidgetItem::operator<(other);
}

// Header clicks only raise columnClick, because Qt's own sorting stays off and the order is kept
// by sorted_ and sort(). A minimum section size of 0 lets a narrow twips width map to a few pixels
// without being raised.
ListView::ListView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    header()->setFirstSectionMovable(true);
    header()->setMinimumSectionSize(0);

    // sectionClicked passes the logical index, which is the creation index that columnClick
    // promises.
    connect(header(), &QHeaderView::sectionClicked, this, &ListView::columnClick);
    connect(header(), &QHeaderView::sectionResized, this, &ListView::onSectionResized);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        // rowOf gives -1 for a null item, so only real rows raise itemClick.
        const int row = rowOf(item);
        if (row >= 0)
            emit itemClick(row);
    });
}

ListView::~ListView() = default;

// --- Columns ---------------------------------------------------------------

void ListView::clearColumns()
{
    // clear() drops every row before the columns go. The three per-column lists are emptied so
    // they keep the same length as the column count.
    clear();
    setColumnCount(0);
    widthTwips_.clear();
    alignment_.clear();
    sortKeyColumn_.clear();
}

// The new index is the old count (three columns, so the new one is 3). Its sortKeyColumn_ entry of
// -1 means the column sorts by its own text.
int ListView::addColumn(const QString &text, int widthTwips, int alignment)
{
    const int column = columnCount();
    // A negative width is stored as 0, which hides the column.
    widthTwips_.append(qMax(0, widthTwips));
    alignment_.append(alignment);
    sortKeyColumn_.append(-1);
    setColumnCount(column + 1);
    headerItem()->setText(column, text);
    headerItem()->setTextAlignment(column, alignmentFlags(alignment));
    // At 96 dpi the default 1440 twips becomes 96 pixels.
    applyWidth(column);
    return column;
}

int ListView::columnCount() const { return QTreeWidget::columnCount(); }

QString ListView::columnText(int column) const
{
    return column >= 0 && column < columnCount() ? headerItem()->text(column) : QString();
}

void ListView::setColumnText(int column, const QString &text)
{
    if (column >= 0 && column < columnCount())
        headerItem()->setText(column, text);
}

int ListView::columnWidthTwips(int column) const
{
    // Reads the stored twips, not the header's pixels, so a width set in twips reads back exactly
    // as set.
    return column >= 0 && column < widthTwips_.size() ? widthTwips_.at(column) : 0;
}

void ListView::setColumnWidthTwips(int column, int twips)
{
    if (column < 0 || column >= widthTwips_.size())
        return;
    widthTwips_[column] = qMax(0, twips);
    applyWidth(column);
}

// A width that rounds to 0 pixels hides the section instead of resizing it; 7 twips at 96 dpi is
// 0.47 pixels, so it hides. A later non-zero width shows the section again before resizing it.
void ListView::applyWidth(int column)
{
    // Our own resize must not overwrite the exact twips with rounded pixels.
    settingWidth_ = true;
    const int pixels = twipsToPixels(widthTwips_.at(column), this);
    header()->setSectionHidden(column, pixels == 0);
    if (pixels > 0)
        header()->resizeSection(column, pixels);
    settingWidth_ = false;
}

void ListView::onSectionResized(int column, int, int newSize)
{
    // Skips the changes applyWidth makes itself and any change to a hidden section, so hiding a
    // column never stores 0.
    if (settingWidth_ || column < 0 || column >= widthTwips_.size() || header()->isSectionHidden(column))
        return;
    // A drag to 100 pixels at 96 dpi stores 1500 twips.
    widthTwips_[column] = int(std::lround(pixelsToTwips(newSize, this)));
}

int ListView::columnPosition(int column) const
{
    // Header visual indexes are 0-based, hence the +1; an out-of-range column gives 0.
    return column >= 0 && column < columnCount() ? header()->visualIndex(column) + 1 : 0;
}

void ListView::setColumnPosition(int column, int position)
{
    if (column < 0 || column >= columnCount())
        return;
    // The position is clamped to the existing range: with 4 columns, position 9 gives visual index
    // 3 and position 0 gives 0. moveSection takes visual indexes at both ends.
    const int to = qBound(0, position - 1, columnCount() - 1);
    header()->moveSection(header()->visualIndex(column), to);
}

int ListView::columnAlignment(int column) const
{
    return column >= 0 && column < alignment_.size() ? alignment_.at(column) : AlignLeft;
}

void ListView::setColumnAlignment(int column, int alignment)
{
    if (column < 0 || column >= alignment_.size())
        return;
    // Rows read the alignment through ListRow::data, so repainting the viewport is enough to show
    // it.
    alignment_[column] = alignment;
    headerItem()->setTextAlignment(column, alignmentFlags(alignment));
    viewport()->update();
}

// --- Rows ------------------------------------------------------------------

int ListView::rowCount() const { return topLevelItemCount(); }

int ListView::addRow(const QStringList &cells)
{
    auto *item = new ListRow(cells);
    // Unsorted rows go to the end; sorted rows go after any row with an equal key.
    const int row = sorted_ ? insertPosition(*item) : topLevelItemCount();
    insertTopLevelItem(row, item);
    return row;
}

QTreeWidgetItem *ListView::newRow(const QStringList &cells) { return new ListRow(cells); }

// There are three paths. An unsorted list takes the rows in one insertion. A sorted list that
// already has rows places each row by binary search. A sorted empty list sorts the rows once and
// inserts them all together.
void ListView::addRows(const QList<QTreeWidgetItem *> &rows)
{
    if (rows.isEmpty())
        return;
    if (!sorted_) {
        insertTopLevelItems(topLevelItemCount(), rows);
        return;
    }
    if (topLevelItemCount() > 0) {
        for (QTreeWidgetItem *item : rows)
            insertTopLevelItem(insertPosition(*item), item);
        return;
    }
    // Stable, as one insertion after another would leave equal texts in the
    // order given. Each key is compared as read once, not copied per compare.
    const int column = effectiveKeyColumn(sortKey_);
    struct Keyed {
        QString key;
        QTreeWidgetItem *item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    // For a ListRow, text() reads through ListRow::data, so a key is taken from a later setText if
    // there is one.
    for (QTreeWidgetItem *item : rows)
        keyed.push_back({item->text(column), item});
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Descending order swaps the operands instead of negating the test, so equal keys keep the
    // given order in both directions, as insertPosition does.
    const auto before = [ascending](const Keyed &a, const Keyed &b) {
        return ascending ? text::lessThan(a.key, b.key) : text::lessThan(b.key, a.key);
    };
    // Rows mostly come in the list's order already; one pass tells.
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::stable_sort(keyed.begin(), keyed.end(), before);
    QList<QTreeWidgetItem *> ordered;
    ordered.reserve(rows.size());
    for (const Keyed &k : keyed)
        ordered.append(k.item);
    // Index 0 is correct because this path runs only when the list is empty.
    insertTopLevelItems(0, ordered);
}

void ListView::removeRow(int row)
{
    // takeTopLevelItem gives null for a row out of range, and deleting null does nothing.
    delete takeTopLevelItem(row);
}

void ListView::clearRows() { clear(); }

QString ListView::text(int row, int column) const
{
    const QTreeWidgetItem *item = rowItem(row);
    return item && column >= 0 ? item->text(column) : QString();
}

void ListView::setText(int row, int column, const QString &text)
{
    // The text goes into the item's own data, which ListRow::data prefers over cells_.
    if (QTreeWidgetItem *item = rowItem(row); item && column >= 0)
        item->setText(column, text);
}

QColor ListView::textColor(int row, int column) const
{
    const QTreeWidgetItem *item = rowItem(row);
    if (!item || column < 0)
        return {};
    // The role holds the QBrush that setForeground stored; when nothing is set it is invalid, and
    // that reads as the default colour.
    const QVariant brush = item->data(column, Qt::ForegroundRole);
    return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

void ListView::setTextColor(int row, int column, const QColor &color)
{
    if (QTreeWidgetItem *item = rowItem(row); item && column >= 0) {
        // An invalid colour clears the role so the palette colour applies again and textColor
        // reads back as invalid.
        if (color.isValid())
            item->setForeground(column, color);
        else
            item->setData(column, Qt::ForegroundRole, QVariant());
    }
}

QTreeWidgetItem *ListView::rowItem(int row) const { return topLevelItem(row); }

int ListView::rowOf(const QTreeWidgetItem *item) const
{
    // indexOfTopLevelItem takes a non-const pointer but only looks the item up. A null item, or
    // one that is not a top-level row, gives -1.
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
}

// --- Selection -------------------------------------------------------------

bool ListView::multiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void ListView::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Changing the selection mode leaves an existing selection untouched, so the extra rows are
    // dropped here.
    if (!on && selectedCount() > 1) {
        const QList<int> rows = selectedRows();
        // With rows 2, 5 and 7 selected, a current row of 5 keeps 5, while a current row of 0
        // keeps 2.
        const int keep = rows.contains(currentRow()) ? currentRow() : rows.first();
        clearSelection();
        setRowSelected(keep, true);
    }
}

bool ListView::isRowSelected(int row) const
{
    const QTreeWidgetItem *item = rowItem(row);
    return item && item->isSelected();
}

void ListView::setRowSelected(int row, bool selected)
{
    QTreeWidgetItem *item = rowItem(row);
    if (!item)
        return;
    // The selection model knows no single-selection rule of its own.
    if (selected && !multiSelect())
        clearSelection();
    item->setSelected(selected);
}

QList<int> ListView::selectedRows() const
{
    QList<int> rows;
    // Walks every row in index order, so the list comes out ascending; selectedCount pays for the
    // same walk.
    for (int r = 0; r < rowCount(); ++r)
        if (topLevelItem(r)->isSelected())
            rows.append(r);
    return rows;
}

int ListView::selectedCount() const { return int(selectedRows().size()); }

int ListView::currentRow() const { return rowOf(currentItem()); }

void ListView::setCurrentRow(int row)
{
    if (const QTreeWidgetItem *item = rowItem(row))
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
}

void ListView::ensureRowVisible(int row)
{
    if (const QTreeWidgetItem *item = rowItem(row))
        scrollToItem(item);
}

// --- Finding ---------------------------------------------------------------

int ListView::findRow(const QString &text, int column, Match match, int from) const
{
    // Whole compares the full cell and Prefix compares only its start, both ignoring case.
    const auto matches = [&](const QString &cell) {
        return match == Match::Whole ? cell.compare(text, Qt::CaseInsensitive) == 0
                                     : cell.startsWith(text, Qt::CaseInsensitive);
    };
    // A negative from starts at row 0.
    for (int r = qMax(0, from); r < rowCount(); ++r) {
        const QTreeWidgetItem *item = topLevelItem(r);
        if (column >= 0) {
            if (matches(item->text(column)))
                return r;
            continue;
        }
        // Any negative column searches every sub-item and skips the row's own text in column 0.
        for (int c = 1; c < columnCount(); ++c)
            if (matches(item->text(c)))
                return r;
    }
    return -1;
}

// --- Sorting ---------------------------------------------------------------

void ListView::setSorted(bool on)
{
    sorted_ = on;
    // Switching off leaves the rows in their current order.
    if (on)
        sort();
}

void ListView::setSortKey(int column)
{
    // A negative column becomes 0.
    sortKey_ = qMax(0, column);
    if (sorted_)
        sort();
}

void ListView::setSortOrder(Qt::SortOrder order)
{
    sortOrder_ = order;
    if (sorted_)
        sort();
}

void ListView::setColumnSortKey(int column, int keyColumn)
{
    if (column < 0 || column >= sortKeyColumn_.size())
        return;
    sortKeyColumn_[column] = keyColumn;
    // A redirection for a column that is not the current key takes effect only when that column
    // becomes the key.
    if (sorted_ && column == sortKey_)
        sort();
}

int ListView::effectiveKeyColumn(int column) const
{
    // With sortKeyColumn_[2] set to 5, sorting by column 2 compares column 5.
    if (column >= 0 && column < sortKeyColumn_.size() && sortKeyColumn_.at(column) >= 0)
        return sortKeyColumn_.at(column);
    return column;
}

bool ListView::rowLessThan(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const
{
    const int column = effectiveKeyColumn(sortKey_);
    return text::lessThan(a.text(column), b.text(column));
}

void ListView::sort()
{
    // A stable sort leaves rows already in order where they are; checking
    // costs one compare a row instead of a full sort.
    if (columnCount() == 0 || rowCount() < 2 || inSortOrder())
        return;
    // The model's stable sort keeps the selection and the current row; its
    // column argument is only range-checked, the order comes from rowLessThan.
    model()->sort(0, sortOrder_);
}

bool ListView::inSortOrder() const
{
    const int column = effectiveKeyColumn(sortKey_);
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Each cell is read once and carried forward as previous. Equal neighbours count as in order;
    // ascending fails only when a text sorts strictly before the one above it, so "b" above "a"
    // fails.
    QString previous = rowCount() > 0 ? topLevelItem(0)->text(column) : QString();
    for (int r = 1; r < rowCount(); ++r) {
        QString next = topLevelItem(r)->text(column);
        if (ascending ? text::lessThan(next, previous) : text::lessThan(previous, next))
            return false;
        previous = std::move(next);
    }
    return true;
}

// Assumes the rows already stand in sort order; after setText has broken that order, the position
// found is not guaranteed to be in order.
int ListView::insertPosition(const QTreeWidgetItem &item) const
{
    // After the rows that sort before it or equal to it, so equal texts keep
    // the order in which they were added.
    int lo = 0;
    int hi = rowCount();
    while (lo < hi) {
        // Ascending rows a, b, b, c with new b: mid 2 is b, which is not before, so lo is 3; mid 3
        // is c, which is before, so hi is 3; the row goes to 3, after both b rows.
        const int mid = (lo + hi) / 2;
        const QTreeWidgetItem &other = *topLevelItem(mid);
        const bool before = sortOrder_ == Qt::AscendingOrder ? rowLessThan(item, other) : rowLessThan(other, item);
        if (before)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// --- Events ----------------------------------------------------------------

void ListView::keyPressEvent(QKeyEvent *event)
{
    // Raised before Qt handles the key, so a handler sees the selection as it was.
    emit keyDown(event->key(), event->modifiers());
    if (!event->text().isEmpty())
        emit keyPress(event->text().at(0));
    // Only compared, never followed: a handler may remove the rows.
    QList<QTreeWidgetItem *> before = selectedItems();
    QTreeWidget::keyPressEvent(event);
    QList<QTreeWidgetItem *> after = selectedItems();
    // Sorting both lists compares them as sets, so a reordering of the same selected items does
    // not count as a change.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    // A selection the keyboard changed raises the click of the row the key
    // acted on, once; moving the focus alone (Ctrl+arrow) changes nothing.
    if (after != before) {
        // Uses the current row when there is one, otherwise one of the rows now selected.
        const int row = currentItem() ? currentRow() : after.isEmpty() ? -1 : rowOf(after.first());
        if (row >= 0)
            emit itemClick(row);
    }
}

void ListView::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt handles the release first, so the selection has already changed when mouseUp is raised.
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Raised after Qt's own double-click handling, whatever lies under the cursor.
    QTreeWidget::mouseDoubleClickEvent(event);
    emit dblClick();
}

} // namespace platform
