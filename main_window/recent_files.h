#pragma once
// The recent catalogues of the file menu: at most ten, most recent first,
// stored as the settings "LastFile0" to "LastFile9". Menu entry k always
// shows stored value k, so a dead entry can be removed by its number.

#include <QString>

// The menu as these routines need it.
class RecentFilesMenu {
public:
    virtual ~RecentFilesMenu() = default;
    // Removes the entries 1 to 9; entry 0 stays as it is.
    virtual void removeRunTimeEntries() = 0;
    // Makes entry k (0 to 9) visible with the caption.
    virtual void showEntry(int k, const QString &caption) = 0;
    // Hides entry k; nothing when it does not exist.
    virtual void hideEntry(int k) = 0;
    // The separator above the entries; never hidden again here.
    virtual void showSeparator() = 0;
};

inline constexpr int kRecentFileCount = 10;

// The setting's name for value k: "LastFile" and the digit.
QString RecentFileValueName(int k);
// The stored values, trimmed, slot k for value k (empty: no entry).
QStringList StoredRecentFiles();

// Rebuilds the menu from the stored values; a later duplicate (ignoring
// case) is dropped from the menu and from the settings.
void LoadLastFilesMenu(RecentFilesMenu &menu);

// Puts the catalogue at the head of the stored list, the earlier entries
// after it in their order without gaps and without the catalogue, at most
// ten; then rebuilds the menu.
void AddToLastFiles(RecentFilesMenu &menu, const QString &catalogue);

// A chosen entry that no longer opens: every stored value naming it
// (trimmed, ignoring case) is deleted and its entry hidden.
void DropRecentFile(RecentFilesMenu &menu, const QString &caption);
