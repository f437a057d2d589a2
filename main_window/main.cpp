#include "platform/ui/message_service.h"
#include "platform/ui/safe_application.h"

int main(int argc, char **argv)
{
    platform::SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Platorix"));
    // Until the main window exists, say so instead of showing nothing.
    platform::MsgBox(QStringLiteral("Platorix: the catalogue window is not built yet."), platform::vbInformation);
    return 0;
}
