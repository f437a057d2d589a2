#pragma once
// The pending-edit flags of the four editors and what record editing plugs
// into the main window: its save routines, stepping and the commands whose
// bodies belong to it. Until a hook is set, calling it does nothing.

#include <QString>
#include <functional>

// Set while an editor holds changes not yet written.
extern bool LiedPending;
extern bool CdInfoPending;
extern bool SoortPending;
extern bool PlaatsPending;

struct EditingHooks {
    std::function<void()> saveLied;
    std::function<bool()> saveCdInfo;
    std::function<void()> saveSoort;
    std::function<void()> savePlaats;
    // Shows the song n steps from the current one in the song editor.
    std::function<void(int)> browseLied;
    // The carriers' and types' double-click: save, then load into the editor.
    std::function<void()> titelsDblClick;
    std::function<void()> soortenDblClick;
    // The add-mode command (Toevoegen, VoegToe) and the delete command
    // (Wissen, WisZwevend, Backspace in the songs list).
    std::function<void()> toevoegenClick;
    std::function<void()> wissenClick;
};

// The hooks in force; record editing fills them in.
EditingHooks &editingHooks();

void SaveLied();
// False when nothing was saved (no hook).
bool SaveCdInfo();
void SaveSoort();
void SavePlaats();
void BrowseLied(int step);

// The number formed by a text's leading digits after leading blanks (0 when
// none), as a side or number cell of the songs list is read.
int LeadingNumber(const QString &text);
