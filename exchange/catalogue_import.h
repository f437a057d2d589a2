#pragma once
// The import of another catalogue into the open one: its places, types,
// carriers and songs that the open catalogue lacks are added, numbers of
// places and types given anew and carried over by name. The other file is
// only read.

#include "platform/db/dao.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class OwnedTempFolder;
}

// The other catalogue opened for reading: a temporary copy of what is
// committed in it, made through the engine (see
// dao::Workspace::copyCommitted); when the file as it stands would need the
// check's repair (missing indexes or relations, foreign relations), the
// repair is made on that copy. The copy goes with this object; one left by a
// program that was killed goes at the next import or start.
struct SourceCatalogue {
    SourceCatalogue();
    ~SourceCatalogue();
    SourceCatalogue(SourceCatalogue &&) noexcept;
    SourceCatalogue &operator=(SourceCatalogue &&) noexcept;

    dao::Database db;
    bool repairedCopy = false;
    std::unique_ptr<platform::OwnedTempFolder> copyFolder;
};

// True when the open database has the four tables, the eleven indexes and
// exactly the three relations, each linked on its own field: what the check
// would leave as it is. Reads only.
bool PassesCheckAsItIs(dao::Database &db);

// Removes the temporary copies of sources that imports of programs no longer
// running left behind.
void RemoveAbandonedSourceCopies();

// A copy of what the other catalogue holds as committed, repaired when it
// needs it; nullopt when it is missing, hidden, not a catalogue, or fails
// the check even after repair. dao::Error when it cannot be read now: held
// by another program (3260, 3356, after the engine's wait) or no room for
// the copy. The file itself is never written but for the engine's rollback
// of a journal a writer that died left.
std::optional<SourceCatalogue> OpenSourceCatalogue(const QString &path);

// What an import did.
struct MdbImportCount {
    int placesAdded = 0;
    int typesAdded = 0;
    int carriersAdded = 0;
    int carriersNotStored = 0;
    int songsAdded = 0;
    int songsPresent = 0;
    int songsNotStored = 0;
    // Titles of the carriers present under another title, in source order.
    QStringList titleConflicts;
    // The serial number of the last song added; empty when none.
    QString lastAddedSerie;
    // Set when the engine failed: the whole merge was undone.
    bool undone = false;
    QString failure;
};

// value, maximum of the progress of the table at hand.
using ImportProgress = std::function<void(int value, int maximum)>;

// Merges every row of source's four tables into the open catalogue, table
// by table in the source's row order, in one transaction. Rows the rules
// refuse are passed over and counted; a failure of the engine undoes the
// whole merge. Shows no message; CurSerieNR is not touched.
MdbImportCount MergeFromCatalogue(dao::Database &source, const ImportProgress &progress = {});

// The chooser's import of a .klt or .mdb file: the check, the merge with
// its progress on the chooser's bar, the notices of carriers present under
// another title, CurSerieNR on the last added song's carrier, the main
// window's lists refreshed and its edit modes left, and the closing message
// with the counts. The chooser stays open.
void ImportMdb(const QString &path);
