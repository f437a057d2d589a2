#include "linvo/frm_linvo.h"
#include "platform/process/file_size_limit.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/safe_application.h"

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    platform::SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Linvo"));
    // The editor speaks Dutch; so do Qt's own buttons and dialogs in it.
    platform::setQtLanguage(QStringLiteral("nl"));
    FRMLinvo window;
    window.load(app.arguments());
    window.show();
    return app.exec();
}
