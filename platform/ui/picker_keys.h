#pragma once
// The date and time pickers as the platform's: PageUp and PageDown change no
// value, no key steps a value by more than one unit of the part (hour,
// minute, day...) the caret is in, and Tab leaves the picker for the next
// control (the arrow keys move between its parts). Up and Down with a
// modifier held are left to the window's own rules.

namespace platform {

// From now on for every date and time picker of the program, also those
// made later. Install it before a window's own key preview, which then
// still sees those keys.
void InstallPickerKeyRules();

} // namespace platform
