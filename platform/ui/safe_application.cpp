/*
 * At construction it installs name-only file listing and the wheel rules. Every event is delivered
 * inside guarded, so a throwing handler becomes a message and notify returns false for that event.
 */
#include "platform/ui/safe_application.h"

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_service.h"
#include "platform/ui/wheel_rules.h"

namespace platform {

SafeApplication::SafeApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ListFilesByNameOnly(*this);
    InstallWheelRules();
}

bool SafeApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // handled stays false when the handler threw, because the assignment never ran.
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform
