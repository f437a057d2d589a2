#pragma once
// Text boxes whose typed keys meet a rule (a length, capitals, digits only):
// text that arrives in one piece meets the same rule, one character at a
// time as if typed, so no way into the box passes it by.

#include <QString>
#include <functional>

class QAction;
class QLineEdit;
class QWidget;

namespace platform {

// The box's rule for one character typed at its caret: the character to
// insert (the same or another, a code point of any plane), or 0 when it is
// dropped. A rule that tells the user why does so itself.
using CharacterRule = std::function<int(int character)>;

// Puts the text in at the box's caret (over its selection), each character
// through the rule. Its lines are joined by a blank; control characters
// other than a tab are left out. The first character the rule drops ends
// it: what came before stays. True when all of it went in.
bool EnterText(QLineEdit *box, const QString &text, const CharacterRule &rule);

// From now on text pasted into the box (Ctrl+V, Shift+Insert, its context
// menu, the middle button), dropped on it or committed by an input method
// goes in through EnterText. For an editable combo box give the box itself:
// its line edit is ruled, and the keys that reach the box are watched too.
// Typed keys stay the caller's.
void RouteTextEntry(QWidget *box, CharacterRule rule);

// Holds the box to most characters as the catalogue counts them
// (platform::CharacterCount): Qt's maxLength counts UTF-16 units, which
// would cut a text of most characters holding an emoji. A text put in whole
// beyond it is cut to most characters, never inside a surrogate pair.
void HoldCharacters(QLineEdit *box, int most);

// Whether an entry of a line edit's standard context menu is its Paste.
bool IsPasteEntry(const QAction *entry);

} // namespace platform
