// Platorix: the main window's load handler is the whole start of the program.

#include "editing/record_editing_install.h"
#include "exchange/export_selection.h"
#include "exchange/install_exchange.h"
#include "editing/song_editing_install.h"
#include "cd_lookup/install_cd_lookup.h"
#include "main_window/command_line.h"
#include "main_window/frm_klanto.h"
#include "main_window/klanto_start_window.h"
#include "platform/ui/safe_application.h"
#include "printing/install_printing.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "search/frm_zoek_speciaal.h"
#include "search/search_hooks.h"

#include <QDir>

int main(int argc, char **argv)
{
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
    InstallPrinting(window);
    InstallRecordEditing(window);
    InstallExchange(window);
    InstallSongEditing(window);
    InstallSearch(window);
    exportSelectionHook() = [](int keepName) { ExportSelection(keepName); };
    InstallCdLookup(window);
    start->start().firstLoad();
    return app.exec();
}
