/*
 * Keeps the recent catalogues as settings under one key, where value k feeds menu entry k. Loading
 * trims the values, removes later duplicates (ignoring case) from the settings and the menu, and
 * shows each remaining value at its own number. Adding deletes all ten values, compacts them, puts
 * the new catalogue first, drops its older copies and writes the rest back packed. It then reloads
 * the menu.
 */
#include "main_window/recent_files.h"

#include "shared/regkeys.h"

#include <QStringList>

namespace {

const QString kKey = QStringLiteral("Software\\Quarn\\klanto");

// Compares upper-cased, so "a.klt" and "A.KLT" count as one entry.
bool sameEntry(const QString &a, const QString &b) { return a.toUpper() == b.toUpper(); }

} // namespace

QString RecentFileValueName(int k) { return QStringLiteral("LastFile") + QString::number(k); }

QStringList StoredRecentFiles()
{
    QStringList entries;
    for (int k = 0; k < kRecentFileCount; ++k)
        entries << GetRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(k)).trimmed();
    return entries;
}

void LoadLastFilesMenu(RecentFilesMenu &menu)
{
    menu.removeRunTimeEntries();
    QStringList entries = StoredRecentFiles();
    for (int i = 0; i < kRecentFileCount - 1; ++i) {
        if (entries[i].isEmpty())
            continue;
        for (int j = i + 1; j < kRecentFileCount; ++j) {
            if (!entries[j].isEmpty() && sameEntry(entries[j], entries[i])) {
                entries[j].clear();
                DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(j));
            }
        }
    }
    for (int i = 0; i < kRecentFileCount; ++i) {
        if (entries[i].isEmpty())
            continue;
        menu.showSeparator();
        menu.showEntry(i, entries[i]);
    }
}

void AddToLastFiles(RecentFilesMenu &menu, const QString &catalogue)
{
    QStringList entries = StoredRecentFiles();
    // Every value is deleted first, so slots past the packed rewrite are left empty.
    for (int k = kRecentFileCount - 1; k >= 0; --k)
        DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(k));

    // Room at the head: a gap anywhere lets the entries above it move down.
    for (int k = kRecentFileCount - 1; k >= 1; --k) {
        if (entries[k].isEmpty()) {
            entries[k] = entries[k - 1];
            entries[k - 1].clear();
        }
    }
    // With no gap, every entry moves down one and the tenth falls off. Example with three slots:
    // [A, "", B] compacts to ["", A, B], so nothing shifts.
    if (!entries[0].isEmpty()) {
        for (int k = kRecentFileCount - 1; k >= 1; --k)
            entries[k] = entries[k - 1];
    }
    entries[0] = catalogue;

    // Runs after the new catalogue takes slot 0, so an older copy of the same name further down is
    // cleared.
    for (int i = 0; i < kRecentFileCount - 1; ++i) {
        if (entries[i].isEmpty())
            continue;
        for (int j = i + 1; j < kRecentFileCount; ++j)
            if (!entries[j].isEmpty() && sameEntry(entries[j], entries[i]))
                entries[j].clear();
    }

    // n counts only the values written, so the list is stored without gaps.
    int n = 0;
    for (const QString &entry : entries)
        if (!entry.isEmpty())
            SetRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(n++), entry);
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(0), catalogue);
    LoadLastFilesMenu(menu);
}

void DropRecentFile(RecentFilesMenu &menu, const QString &caption)
{
    const QString dead = caption.trimmed();
    for (int k = 0; k < kRecentFileCount; ++k) {
        const QString stored = GetRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(k)).trimmed();
        if (!stored.isEmpty() && sameEntry(stored, dead)) {
            DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, RecentFileValueName(k));
            // Entry k always shows value k, so the number found here is the menu entry to hide.
            menu.hideEntry(k);
        }
    }
}
