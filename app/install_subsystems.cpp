/*
 * Plugs each subsystem's commands into the main window in a fixed sequence, then points the export
 * hooks at the exchange subsystem's functions.
 */
#include "app/install_subsystems.h"

#include "cd_lookup/install_cd_lookup.h"
#include "cd_lookup/lookup_settings.h"
#include "editing/record_editing_install.h"
#include "editing/song_editing_install.h"
#include "exchange/export_selection.h"
#include "exchange/install_exchange.h"
#include "platform/ui/message_service.h"
#include "printing/install_printing.h"
#include "search/search_window.h"
#include "search/search_hooks.h"
#include "shared/failure_text.h"

void InstallSubsystems(FRMKlanto &window)
{
    // A failure no handler expected is told in the interface's words where there are some.
    platform::setFailureWords(FailureText);
    cdlookup::MarkSecretSettings();
    InstallPrinting(window);
    InstallRecordEditing(window);
    InstallExchange(window);
    InstallSongEditing(window);
    InstallSearch(window);
    exportSelectionHook() = [](int keepName) { ExportSelection(keepName); };
    // The lambda captures nothing, so LastExportFile is read at each call, not now.
    exportFileHook() = [] { return LastExportFile; };
    // Each call makes a fresh ExportRun, shared among its holders.
    exportRunHook() = [] { return std::make_shared<ExportRun>(); };
    InstallCdLookup(window);
}
