#pragma once
// Read-only view of a report-style list: what a printer or an exporter needs.
// Pure virtual and free of Qt objects, so it can be handed across a library
// boundary (the calls go through the vtable of the object's own binary).

#include <QString>

namespace platform {

enum ColumnAlignment : int { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

class ListContents {
public:
    // Columns by 0-based index (creation order, not display order).
    virtual int columnCount() const = 0;
    virtual QString columnText(int column) const = 0;
    virtual int columnWidthTwips(int column) const = 0;
    // 1-based display position; changes when the user drags columns.
    virtual int columnPosition(int column) const = 0;
    // ColumnAlignment: 0 left, 1 right, 2 centre.
    virtual int columnAlignment(int column) const = 0;

    // Rows by 0-based index in the list's current order.
    virtual int rowCount() const = 0;
    // Column 0 is the row's own text, column c its sub-item c.
    virtual QString text(int row, int column) const = 0;
    virtual bool isRowSelected(int row) const = 0;

protected:
    ~ListContents() = default;
};

} // namespace platform
