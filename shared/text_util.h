#pragma once
#include <QString>

// Removes blanks (spaces only) at both ends, as typed names and stored texts
// are trimmed here; other white space stays.
QString TrimBlanks(const QString &text);

// Control characters other than tabs and line breaks belong in no stored
// text: a NUL cuts a text short where it goes. One rule for every way a
// text reaches the catalogue: the imports refuse a record holding one, the
// disc entry window drops them.
bool IsForbiddenControl(QChar c);
bool HoldsControlCharacter(const QString &text);
QString WithoutControlCharacters(const QString &text);

// A text from outside (a lookup server, a file, another catalogue) for a
// field shown on one line: titles, performers, names. The rule above, and
// each line break a blank (a CR LF pair one), which such a field could
// neither show nor keep. Every way such a field is stored takes it.
QString OneLineText(const QString &text);
