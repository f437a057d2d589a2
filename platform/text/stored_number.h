#pragma once
// A number read back from where it was stored as text (the settings file, a
// value handed to the database as text). This program writes the C form
// (a decimal point, no grouping) whatever the desktop: that form is read
// first. What the desktop's locale writes (an older version, another
// program, a user's own entry) is read next, so on a comma-decimal desktop
// "1.005" is the number this program wrote and "1,005" the desktop's same
// number, never a thousand and five.

#include <QStringView>

#include <optional>

namespace platform {

// The number the text holds, blanks around it allowed; nullopt for an empty
// text, one that is no number in either form, or one that is not finite.
std::optional<double> ReadStoredNumber(QStringView text);

} // namespace platform
