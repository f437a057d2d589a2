#pragma once
// The mouse wheel as the platform's controls took it: a date or time
// picker, spin box or drop-down box changes its value on the wheel only
// while the user is in it (it has the focus). Over any other such control
// the wheel scrolls what holds it (a grid, a page), as over a label.

class QObject;
class QWidget;

namespace platform {

// From now on for every such control of the program, also those made
// later. Installing it again changes nothing.
void InstallWheelRules();

// The control whose value the wheel would change over this widget (the
// widget itself or the box it is the text field of); null when none.
QWidget *WheelValueControl(QObject *object);

} // namespace platform
