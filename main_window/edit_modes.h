#pragma once
// The pending-edit flags of the four editors and what record editing plugs
// into the main window: its save routines, stepping and the commands whose
// bodies belong to it. Until a hook is set, calling it does nothing.

#include <QString>
#include <QVariantMap>
#include <functional>

namespace dao {
class Recordset;
}

// Set while an editor holds changes not yet written.
extern bool LiedPending;
extern bool CdInfoPending;
extern bool SoortPending;
extern bool PlaatsPending;

struct EditingHooks {
    // Each save returns false when it refused the editor's contents (after
    // saying why): whatever asked for the save then stops, the editor open.
    std::function<bool()> saveLied;
    std::function<bool()> saveCdInfo;
    std::function<bool()> saveSoort;
    std::function<bool()> savePlaats;
    // Shows the song n steps from the current one in the song editor.
    std::function<void(int)> browseLied;
    // The carriers' and types' double-click: save, then load into the editor.
    std::function<void()> titelsDblClick;
    std::function<void()> soortenDblClick;
    // The add-mode command (Toevoegen, VoegToe) and the delete command
    // (Wissen, WisZwevend, Backspace in the songs list).
    std::function<void()> toevoegenClick;
    std::function<void()> wissenClick;
    // True while the carrier editor holds a new carrier into which nothing
    // was typed: leaving it loses nothing.
    std::function<bool()> cdInfoUntyped;
};

// The hooks in force; record editing fills them in.
EditingHooks &editingHooks();

// True when the edit was written or nothing was to be written (also when no
// hook is set); false when the save refused it.
bool SaveLied();
bool SaveCdInfo();
bool SaveSoort();
bool SavePlaats();
// Saves the pending type, carrier, song and place edits in that order; stops
// at the first refusal and returns false. A new carrier with nothing typed
// into it is no edit: it is let go.
bool SavePendingEdits();
// What runs before the songs list is refilled and the editors reset, which
// would drop a pending edit: the pending edits saved (false when a save
// refused; the edit then stays in its editor). The refills a save routine
// makes itself come after its write and save nothing again.
bool SavePendingBeforeRefill();
// Marks a save routine as running while it lives.
class SaveRunning {
public:
    SaveRunning();
    ~SaveRunning();
    SaveRunning(const SaveRunning &) = delete;
    SaveRunning &operator=(const SaveRunning &) = delete;
};
void BrowseLied(int step);

// The number formed by a text's leading digits after leading blanks and an
// optional sign (0 when none), as a side or number cell of the songs list
// is read.
int LeadingNumber(const QString &text);

// The stored row each editor last loaded, every field by name: its save
// compares it with the row as stored then, to tell a change or deletion by
// another program meanwhile. Empty while the editor holds no stored row.
extern QVariantMap LoadedLied;
extern QVariantMap LoadedCdInfo;
extern QVariantMap LoadedSoort;
extern QVariantMap LoadedPlaats;
// The cursor's current row, every field by name.
QVariantMap StoredRow(const dao::Recordset &cursor);
