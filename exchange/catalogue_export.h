#pragma once
// Songs of the main window's selection merged into another catalogue file,
// and the matching rules that the merges in both directions share: places
// and types by name, carriers by serial number, songs by serial number,
// side and number. A row already present is never changed.

#include "exchange/exchange_row.h"
#include "platform/db/dao.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// True for the errors of a row that the catalogue's rules refuse (missing
// or too long values, a key in use, a missing carrier, type or place); any
// other error is a failure of the engine or the file.
bool RefusedByRules(const dao::Error &e);

// The two tables of named numbers.
enum class NameTable { Plaatsen, Types };

struct NamedNumber {
    qint32 number = 0;
    bool added = false;
};

// cursor: a table cursor on that table of db. The number of the row with
// that name as the catalogue finds type and place names (SeekName: by its
// collation, outer blanks aside); nullopt when there is none.
std::optional<qint32> FindNamed(const dao::Database &db, dao::Recordset &cursor, NameTable table, const QString &name);
// The highest number in the table + 1; 1 in an empty table.
qint32 NextNamedNumber(dao::Recordset &cursor, NameTable table);
// The number of the row with that name, adding the row under
// NextNamedNumber when there is none. The description is written only
// when withOmschrijving. Refusals throw dao::Error.
NamedNumber EnsureNamed(const dao::Database &db, dao::Recordset &cursor, NameTable table, const QString &name,
                        const QVariant &omschrijving = {}, bool withOmschrijving = false);

// Adds one song to db by bound SQL; false when a song with its serial
// number, side and number is there already. Other refusals throw.
bool AddSongRow(dao::Database &db, const QString &lied, const QVariant &uitvoerder, int zijde, int nr,
                const QString &serie, const QVariant &tijd);

// What an export into another catalogue did.
struct MdbExportCount {
    int songsAdded = 0;
    int songsPresent = 0;
    int songsNotStored = 0;
    int carriersAdded = 0;
    int carriersNotStored = 0;
    bool stopped = false; // a failure ended the export part-way
    QString failure;      // the engine's text of the failure that stopped it
    int failureNumber = 0; // and its number
};

// Merges the rows into the open target, row by row: place, type, carrier,
// song. A carrier present under another title and a song already present
// are told to the user and left as they are. stopOnFailure: the first row
// that cannot be stored ends the merge (the rows after it count as not
// stored); otherwise such a row is passed over and counted.
MdbExportCount MergeIntoCatalogue(dao::Database &target, const QList<ExportRegel> &rows, bool stopOnFailure);

// The export writer for another catalogue (.klt, .mdb): creates a missing
// target as an empty catalogue, opens it shared, merges the rows of the
// main window's current page and closes it. A target that cannot be made,
// opened or read is reported and ends only this export (false). Rows that
// could not be stored are reported with the counts.
bool ExportMdb(const QString &fileName);
