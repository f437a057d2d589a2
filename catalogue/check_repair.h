#pragma once
// The check that precedes every opening, and the compaction that repairs.

#include <QString>

// True when the catalogue at path may be opened. Makes a read-only file
// writable, adds missing indexes and relations and deletes foreign relations.
// A missing, hidden (name beginning with ".") or unopenable file gives false
// without a message; a file that stays read-only beeps and shows text 73.
// Never touches the open catalogue, so it may check another file meanwhile.
bool CheckCatalogus(const QString &path);
// What kept a check that failed from judging the file: nothing (it is unfit
// or no catalogue), another program holding it (in use, which is no
// damage), or want of room (a full disk or quota, a file-size limit).
enum class CheckHindrance { None, InUse, NoRoom };
// The same; when it fails, problem receives what the database layer said of
// the file (a missing table, a unique index that duplicates forbid), or
// nothing when it said nothing, and hindrance what kept it from its work.
bool CheckCatalogus(const QString &path, QString *problem, CheckHindrance *hindrance = nullptr);

// The repair command: closes the open catalogue and compacts CatalogusFile
// in place (symbolic links are followed): a checked compacted copy is
// written back into the file itself, which keeps its identity; a failure
// leaves the catalogue as it was (text 218 when another program has it open
// by any name, kTextRepairFolderNotWritable when its folder may not be
// written, kTextRepairFileNotWritable when the file may not be,
// kTextRepairOtherNames when the file has other names (hard links), 351 and
// kTextRepairNoSuchFile when there is no such file, text 351 for any other
// reason). Then reopens it through OpenCatalogus, which checks it, unless
// RepairOnly; with RepairOnly it checks the result itself and tells text 351
// when the catalogue is still unfit, unless tellUnfit is false (a caller
// that checks again and tells it itself). True only when the file was
// compacted and is fit to be opened. A full disk, quota or file-size limit,
// in the copy or in the writing back, is told as a full disk
// (kTextRepairDiskFull), not as damage.
bool RepairCatalogus(bool tellUnfit = true);
// Whether a repair of catalogue would go ahead as far as can be known
// without making or writing anything: false, with the reason told as
// RepairCatalogus tells it, when the repair would refuse it (no such file,
// folder or file not writable, other names, in exclusive use elsewhere).
bool RepairMayGoAhead(const QString &catalogue);
// "Disk full; catalogue not repaired."
inline constexpr int kTextRepairDiskFull = 2202;
// "The folder cannot be written;" and, as the next text, "the catalogue is
// left as it was."
inline constexpr int kTextRepairFolderNotWritable = 2360;
// "The file cannot be written;", then kTextRepairFolderNotWritable + 1.
inline constexpr int kTextRepairFileNotWritable = 2400;
// Three texts from here: a catalogue file with other names (hard links) is
// not repaired, why, and what to do.
inline constexpr int kTextRepairOtherNames = 2401;
// "There is no such file.", after text 351.
inline constexpr int kTextRepairNoSuchFile = 2404;
// "Not a regular file:", after text 351 for a folder, pipe or device (or a
// link to one) named to be repaired.
inline constexpr int kTextRepairNotRegularFile = 2139;

// Keeps the file at catalogue (its real file when it is a link) as it is now:
// a new file "<real file>.damaged-<time>" beside it, never over an existing
// one, with the original's permissions, synced, and its write-ahead log as
// "<copy>-wal" when it has one; the bytes are read through the engine under
// its locks (dao::Workspace::copyAsItStands), and a copy is under its name
// only once whole on the disk. Each copy is noted, as the file
// it is (device, inode, size, time), in a record of the program's own among
// the user's data; of the copies so noted of one catalogue, still as they
// were kept, the last kDamagedCopiesKept stay and the older go. A file only
// named like a copy is never removed. Returns its path, or nothing when it
// could not be made whole (no part of it is left); noRoom, when given, then
// tells whether it failed for want of room (a full disk or quota, a
// file-size limit), inUse whether another program was writing the file or
// holds it exclusively.
QString KeepDamagedCopy(const QString &catalogue, bool *noRoom = nullptr, bool *inUse = nullptr);
inline constexpr int kDamagedCopiesKept = 3;

// The stem of the compaction copies of a catalogue: "Klanto.~$~" in its folder.
QString CompactionFileFor(const QString &catalogue);
