#include "linvo/frm_linvo.h"
#include "platform/ui/safe_application.h"

int main(int argc, char **argv)
{
    platform::SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Linvo"));
    FRMLinvo window;
    window.load(app.arguments());
    window.show();
    return app.exec();
}
