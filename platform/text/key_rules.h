#pragma once
// The rules a typed character meets in the catalogue's text boxes, written
// once for every box that has them: the song editor, the carrier editor and
// the disc entry window. A key is a character's code point; 0 means dropped.

#include <QString>

namespace platform {

// Backspace (8), Esc (27) and 127 are no typing: every rule passes them
// unchanged, in a full box too. What Esc does is the window's or the editor's.
bool IsEditingKey(int key);

// The capital of a typed character: its one-character upper-case mapping
// (supplementary planes included); a character without one, or whose
// capital is longer (German sharp s), stays as typed.
int UpperKey(int key);

// Whether a typed character fits a box of at most limit characters holding
// text with the selection (start, length in UTF-16 units) that it replaces;
// counted in characters, as the catalogue counts them. Editing keys always fit.
bool KeyFits(const QString &text, int selStart, int selLength, int key, int limit);

// Word capitals: a key that fits is upper-cased when the selection starts at
// the start of the text or right after a blank (only the blank starts a
// word); anything else is left as typed, nothing is lowered.
int WordCapitalKey(const QString &text, int selStart, int selLength, int key, int limit);

} // namespace platform
