// Platorix: the main window's load handler is the whole start of the program.

#include "app/install_subsystems.h"
#include "main_window/command_line.h"
#include "main_window/frm_klanto.h"
#include "main_window/klanto_start_window.h"
#include "platform/process/file_size_limit.h"
#include "platform/ui/safe_application.h"
#include "quarn_x_dll/quarn_x_dll.h"

#include <QDir>

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    // The folder the user started in: relative names on the command line mean it.
    const QString startFolder = QDir::currentPath();
    platform::SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Platorix"));
    const QString commandLine = JoinedCommandLine(app.arguments().mid(1));

    // The library's classes are found by identifier once registered; a
    // failure shows only when a command needs them. A repair run needs none.
    if (!RepairTarget(commandLine))
        quarnx::ensureRegistered();

    FRMKlanto window;
    KlantoStartWindow *start = InstallStartUp(window, commandLine, startFolder);
    InstallSubsystems(window);
    start->start().firstLoad();
    return app.exec();
}
