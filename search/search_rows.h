#pragma once
// The fourteen condition rows of the search window as plain data: what each
// row is (one table), what it holds now (RowState), and the check that runs
// before a search (VeldenOK). The window only mirrors this state in widgets.

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <array>

inline constexpr int kSearchRows = 14;

// What a row compares and with which inputs.
enum class RowKind {
    Text,   // two text boxes, free text
    Number, // two text boxes, digits in the first
    Price,  // two text boxes, the price key filter in the first
    Time,   // two time pickers
    Date,   // two date pickers that may be empty
    List,   // two choose-only lists of names
    YesNo,  // two choose-only lists of yes and no; only the first is used
};

enum class OperatorList { Full, YesNo };

struct RowDescription {
    int row;          // 1 to 14
    int captionText;  // text number of the row's caption
    RowKind kind;
    OperatorList operators;
    // The column compared, quoted, as it stands in the statement.
    const char *column;
    // The most characters the first text box takes (0: no limit, or no text box).
    int maxDigits;
};

// Rows 1 to 14, in row order.
const std::array<RowDescription, kSearchRows> &RowDescriptions();
const RowDescription &RowDescriptionOf(int row);

// Positions in the full operator list (the yes/no list is "<>" then "=").
enum FullOperator : int {
    OpLess = 0,
    OpGreater = 1,
    OpLessOrEqual = 2,
    OpGreaterOrEqual = 3,
    OpNotEqual = 4,
    OpEqual = 5,
    OpOutside = 6,
    OpBetween = 7,
    OpLikeEither = 8,
};
enum YesNoOperator : int { OpYesNoNotEqual = 0, OpYesNoEqual = 1 };

// The entries of a row's operator list; texts 142, 143 and 219 in the
// current language.
QStringList OperatorTexts(OperatorList list);
// Whether the operator at this position takes two values.
bool TakesTwoValues(const RowDescription &row, int op);
// The position of "=" in the row's operator list.
int EqualOperator(const RowDescription &row);

// What one row holds. Text rows use text1/text2; list and yes/no rows
// list1/list2 (the chosen entry, -1 none) with its shown text in
// text1/text2; the time row time1/time2; the date row date1/date2 (null:
// the picker is empty).
struct RowState {
    int op = -1; // position in the operator list; -1: the row takes no part
    QString text1;
    QString text2;
    int list1 = -1;
    int list2 = -1;
    QTime time1{0, 0};
    QTime time2{0, 0};
    QDate date1;
    QDate date2;
};

using SearchRows = std::array<RowState, kSearchRows>; // index row - 1

// One value input: the first (1) or second (2) of a row.
struct InputRef {
    int row = 0;
    int which = 0;
    bool operator==(const InputRef &) const = default;
};

struct CheckOutcome {
    int result = 0;       // 0, or the last row with a missing needed value
    QList<InputRef> marked; // in the order they were marked
    InputRef focus;       // the input marked last; row 0 when none
};

// Tidies the rows (values of rows without an operator, and second values a
// one-value operator does not use, are removed) and names every empty
// value that an operator needs.
CheckOutcome VeldenOK(SearchRows &rows);

// The key rule of the first box of the side and number rows: Backspace and
// 127 pass; otherwise a digit, and only while the text without its selected
// part is shorter than maxDigits. The character to insert, or 0 (dropped).
int NumberBoxKey(const RowDescription &row, const QString &text, int selectionLength, int key);
