#pragma once
#include <QString>

// Removes blanks (spaces only) at both ends, as typed names and stored texts
// are trimmed here; other white space stays.
QString TrimBlanks(const QString &text);
