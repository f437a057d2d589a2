#pragma once
// What the search window calls in other subsystems, settable so that it
// needs none of them to build and tests can stand in for them.

#include <QString>

#include <functional>
#include <memory>

// Exports the selected songs of the main window's songs page to the
// remembered export file (keepName 1), asking for a file only when none is
// remembered. Until set, an export of search results writes nothing.
std::function<void(int keepName)> &exportSelectionHook();

// The file an export of search results writes to next; empty when none is
// remembered, as after a cancelled file dialog, which ends the whole export.
// Until set, nothing ends an export early.
std::function<QString()> &exportFileHook();

// Opens a run of exports for the search's export of its results; the run
// ends when the token goes, and tells then which remembered file it added
// to. Until set, no run is opened.
std::function<std::shared_ptr<void>()> &exportRunHook();
