#pragma once
// The input rules of the song editor's four boxes (title, performer, side,
// number), as functions of what the box holds, so that they can be checked
// without a window.

#include <QString>

// Characters a box takes by typing: 40, 40, 2 and 4.
int SongBoxLimit(int index);

// What a typed character becomes in box index (0 title, 1 performer, 2 side,
// 3 number) whose text is text with a selection of selLength UTF-16 units from
// selStart: the character itself, its capital (the word-capital rule of
// platform/text/key_rules.h in the title and performer), or 0 when the box
// drops it. Backspace (8), Esc (27) and 127 always pass; Esc's undo is the
// editor's, before this rule.
int SongBoxKey(int index, const QString &text, int selStart, int selLength, int key);
