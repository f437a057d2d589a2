#pragma once
// The check that precedes every opening, and the compaction that repairs.

#include <QString>

// True when the catalogue at path may be opened. Makes a read-only file
// writable, adds missing indexes and relations and deletes foreign relations.
// A missing, hidden (name beginning with ".") or unopenable file gives false
// without a message; a file that stays read-only beeps and shows text 73.
// Never touches the open catalogue, so it may check another file meanwhile.
bool CheckCatalogus(const QString &path);

// The repair command: closes the open catalogue, compacts CatalogusFile
// through "Klanto.~$~" beside it and puts the result in its place in one
// atomic step; a failure leaves the catalogue as it was (text 218 when
// another user holds it, text 351 for any other reason). Then reopens it
// through OpenCatalogus unless RepairOnly. True when the file was compacted.
bool RepairCatalogus();

// The compaction file used for a catalogue: "Klanto.~$~" in its folder.
QString CompactionFileFor(const QString &catalogue);
