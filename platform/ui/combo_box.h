#pragma once
// An editable drop-down box as the platform's: the user types a name or
// picks one from the list. Only picking (from the list, with the arrow keys
// or the wheel) raises activated; what the program sets, hides or shows,
// and a typed name being left or confirmed with Enter, never does. The
// typed text stays as typed: no entry is added for it, nothing completes
// it, and no entry in other letter case takes its place.

#include <QComboBox>

namespace platform {

class ComboBox : public QComboBox {
public:
    explicit ComboBox(QWidget *parent = nullptr);
};

} // namespace platform
