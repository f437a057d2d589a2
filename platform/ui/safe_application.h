#pragma once
#include <QApplication>

namespace platform {

// A QApplication whose event delivery never lets an exception reach Qt's
// event loop: a handler that throws is reported and the program goes on.
// Its file dialogs list files by name alone (file_dialog.h); the wheel
// changes only a value the user is in (wheel_rules.h).
class SafeApplication : public QApplication {
public:
    SafeApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform
