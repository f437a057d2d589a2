#pragma once
// Key filters of the time boxes ("mm:ss") and price boxes (four integer and
// two decimal digits), and select-all on focus, for QLineEdit and editable
// QComboBox.

#include <QObject>
#include <QString>

class QLineEdit;
class QWidget;

// The Backspace and Delete character codes, which the filters let through.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyDelete = 127;

// The key to insert for a typed character code, given the box's text, the
// caret (characters before it, or the selection's start) and the selection
// length: the code itself, ':' / '.' for a separator typed another way, or
// 0 when the key would break the box's form. No message.
int TijdKeyFor(const QString &text, int caret, int selection, int key);
int PrijsKeyFor(const QString &text, int caret, int selection, int key);

// As above for a box, and a refused key is told with text 174 (time) or
// 129 (price) in a critical message box. key receives the result.
void FilterTijdKey(QLineEdit *box, int &key);
void FilterPrijsKey(QLineEdit *box, int &key);

// Selects the whole text with the caret at its start.
void SelectAllText(QLineEdit *box);

// Event filters doing the above for every typed character of a QLineEdit
// or an editable QComboBox (installed on the widget and its line edit).
// Keys that insert no character (Enter, Escape, Tab, shortcuts, arrows)
// pass untouched. Each returns the filter, owned by the widget.
QObject *installTijdFilter(QWidget *box);
QObject *installPrijsFilter(QWidget *box);
QObject *installSelectAllOnFocus(QWidget *box);
