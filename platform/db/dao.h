#pragma once
// The database layer: the catalogue, the language file and the temporary sort file are
// databases of this layer, one SQLite 3 file each. Names follow DAO so that code above reads
// like its description: Workspace, Database, TableDef, Field, Index, Relation, Property,
// Recordset. Values, storage forms and error numbers: dao_types.h.
//
// The file
// - SQLite 3, application_id 0x50584442 ("PXDB"); a file without it, or without our schema
//   tables, is refused with 3343. Our metadata lives in tables "pxdb_..." (names of that form
//   are not available to callers; SQL may read them, never write them). Relations are
//   triggers "pxrel.<relation>.<kind>"; SQLite index names are "<table>.<index>"; each check
//   constraint is named "pxdb:<error number>:<field>".
// - Journal: WAL with synchronous=NORMAL (the default for every file). A crash or kill leaves
//   each write done or not done; a power cut may lose the last writes, never the file.
//   JournalMode::Rollback (synchronous=FULL) is for files that must be readable from folders
//   the reader cannot write (a read-only open of a WAL file needs to create its -shm file).
// - Collation: one ICU collator for the file's locale (";LANGID=0x0413;..." gives Dutch, "nl")
//   at secondary strength: case-blind, accent-sensitive. Every TEXT column is declared with it,
//   so indexes, seeks, unique checks, relations, =, ORDER BY, GROUP BY and DISTINCT on
//   columns all use it. The ICU collator version is recorded in the file; a read-write open
//   under another version rebuilds the indexes (REINDEX) and records the new version.
// - SQL functions registered on every connection: upper(), lower() (Unicode-aware), and
//   jetlike(value, pattern): Jet's Like ("*" any run, "?" one character, "#" one digit,
//   "[abc]", "[!abc]", "[a-z]"), case-blind and accent-sensitive like the collation; a
//   Null value or pattern gives Null. LIKE (with or without ESCAPE) is replaced the same way:
//   "%" and "_" as in SQL, case-blind for all of Unicode, accent-sensitive.
// - Sharing: every open database holds an advisory lock (flock) on the database file itself,
//   shared for Shared and ReadOnly, exclusive for Exclusive; so every name of one file
//   (symbolic or hard links, other spellings) meets the same lock. SQLite's own locks are
//   POSIX record locks, which flock does not touch. (On NFS and SMB, where flock is made of
//   record locks, the lock is on "<real file>-lock" instead.) Compaction takes it exclusively,
//   so it fails with 3356 while any connection, in any process, has the file open by any name.
//   A file with more than one name (hard links) is opened for writing as if Exclusive: SQLite
//   names its -wal and -shm files after the name given, so writers through two names would
//   each keep a log of their own.
// - Names of tables, fields, indexes, relations and properties match without regard to case;
//   the stored spelling is the one given at creation. Every identifier is quoted in SQL the
//   layer writes; SQL written by callers should quote names too ("Data", "Index", "Text").
//
// Handles (Database, Recordset) are cheap to copy and share one object. A recordset keeps its
// database object alive; Database::close() ends the connection at once and makes every
// recordset of it unusable (3420), never dangling. Not thread-safe: one thread per database.

#include "platform/db/dao_types.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace dao {

// Locale string of a Dutch database, as the callers pass it.
inline constexpr const char *dbLangDutch = ";LANGID=0x0413;CP=1252;COUNTRY=0";
inline constexpr const char *dbLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

enum class OpenMode {
    Shared,    // read and write; others may open it too
    ReadOnly,  // read only; others may write meanwhile and are seen at the next move
    Exclusive, // read and write; refused with 3356 while anyone else has it open, and
               // keeps everyone else out (their open fails with 3356)
};

enum class JournalMode { Wal, Rollback };

struct CreateOptions {
    JournalMode journal = JournalMode::Wal;
};

// A user property of a field (DAO's CreateProperty). Types used: Boolean, Integer, Long,
// Text, Memo, Binary; the value is of the type's API form.
struct Property {
    QString name;
    DataType type = DataType::Text;
    QVariant value;
    bool ddl = false; // "protected"; stored, not enforced
};

// A field definition. Size counts characters and applies to Text only (1..255; 0 gives 255).
struct Field {
    Field() = default;
    Field(QString name, DataType type, int size = 0) : name(std::move(name)), type(type), size(size) {}
    QString name;
    DataType type = DataType::Text;
    int size = 0;
    bool required = false;        // a row with Null here is refused (3314)
    bool allowZeroLength = false; // "" allowed in a Text/Memo field (else 3315)
    QList<Property> properties;   // appended in order with the field (read: current list)
    int ordinalPosition = -1;     // read only: place in creation order
};

// An index: one or more key fields, ascending. Rows with equal keys keep insertion order.
struct Index {
    Index() = default;
    Index(QString name, QStringList fields, bool unique = false)
        : name(std::move(name)), fields(std::move(fields)), unique(unique)
    {
    }
    QString name;       // per table: two tables may each have an index of one name
    QStringList fields; // key order; stored spelling on reading
    bool unique = false;
    bool primary = false; // stored, treated like unique
};

// One linked field pair of a relation.
struct RelationField {
    QString name;        // field of the primary table
    QString foreignName; // field of the foreign table
};

// Relation attribute bits (DAO's values).
namespace rel {
enum : int {
    Unique = 1,
    DontEnforce = 2,
    UpdateCascade = 256,
    DeleteCascade = 4096,
};
}

// A one-to-many relation: every foreign row whose foreign fields are all non-Null needs a
// primary row with equal fields (3201); a primary row that foreign rows refer to cannot be
// deleted or have its key changed (3200), unless the cascade bits say otherwise. Enforced by
// triggers, so raw SQL is held to it too. Attribute DontEnforce stores it without triggers.
struct Relation {
    Relation() = default;
    Relation(QString name, QString table, QString foreignTable, int attributes = 0)
        : name(std::move(name)), table(std::move(table)), foreignTable(std::move(foreignTable)),
          attributes(attributes)
    {
    }
    QString name;
    QString table;        // primary table
    QString foreignTable; // table that refers to it
    int attributes = 0;
    QList<RelationField> fields;
    void appendField(const QString &field, const QString &foreignField) { fields.append({field, foreignField}); }
};

// A table definition: fields in creation order, and the indexes.
struct TableDef {
    TableDef() = default;
    explicit TableDef(QString name) : name(std::move(name)) {}
    QString name;
    QList<Field> fields;
    QList<Index> indexes; // created with the table by appendTableDef; read: current list

    void appendField(const Field &field) { fields.append(field); }
    // Case-blind look-ups; nullptr / false when missing.
    const Field *findField(const QString &fieldName) const;
    Field *findField(const QString &fieldName);
    const Index *findIndex(const QString &indexName) const;
    bool hasField(const QString &fieldName) const { return findField(fieldName) != nullptr; }
    bool hasIndex(const QString &indexName) const { return findIndex(indexName) != nullptr; }
    // Throwing look-ups (3265).
    const Field &field(const QString &fieldName) const;
    const Index &index(const QString &indexName) const;
};

enum class RecordsetType { Table, Snapshot, ForwardOnly };

class Recordset;
class Database;

namespace detail {
struct DatabaseImpl;
struct RecordsetImpl;
} // namespace detail

// DAO's workspace: where databases are created, opened and compacted. Transactions belong to
// each Database.
class Workspace {
public:
    // The engine's default workspace (DBEngine.Workspaces(0)).
    static Workspace &defaultWorkspace();

    // Creates a new, empty database file (relative paths against the current folder) and
    // returns it open (Shared). Refuses an existing file (3204): to replace one, remove it with
    // deleteDatabaseFiles() first. Stale -wal/-shm/-journal files of a vanished file of that
    // name are removed. locale: a Jet locale string; it chooses the collation.
    Database createDatabase(const QString &path, const QString &locale = QString::fromLatin1(dbLangDutch),
                            const CreateOptions &options = {});

    // Opens an existing database. 3024 missing file, 3343 not ours, 3356 held exclusively (or,
    // for Exclusive, opened elsewhere, or open in this process as another kind of file: a side
    // file of a database open here), 3000 with the text for anything else.
    Database openDatabase(const QString &path, OpenMode mode = OpenMode::Shared);

    // Compacts path in place, holding exclusive use from start to end: a compacted copy with
    // everything in it (rows in insertion order, schema, metadata, properties, relations,
    // triggers) is made in a folder of its own (below), so compactions running at once never
    // meet, proven whole, then written back into the file itself through the engine, as one
    // transaction under its exclusive lock. The file keeps its identity (inode, mode, owner), so
    // a program that has it open goes on with the one file. A symbolic link is followed. Any
    // failure leaves path as it was and removes the copy; a process killed at any point leaves
    // the old content or the new, whole. Refused before anything is made or written: a missing
    // file (3024) or one that is no regular file (3044), a folder this user may not write
    // (3051), a file this user may not write (3027), a file in use (3356), and a file with
    // other names, hard links (3052): the engine's journal is known by one name only. A write
    // that fails for want of room (a full disk or quota, a file-size limit) is told as 3026.
    // The copy is made in a folder of the compaction's own beside the file, "<file name of
    // tempPath>.<ten letters and digits>", which holds a mark naming it, written before the copy
    // and locked while the run lives; the folder goes with the copy. Such folders of this user
    // whose mark is whole and unlocked are leftovers of a run that ended early: what a compaction
    // makes in them is removed first, and the folder when nothing else is in it. Nothing else is
    // removed, whatever its name.
    void compactAndReplace(const QString &path, const QString &tempPath);
    // Throws what compactAndReplace() would refuse before it makes or writes anything (3024,
    // 3044, 3051, 3027, 3356 for exclusive use held by another user of this layer, 3052); makes
    // and writes nothing itself. The engine's own locks of other programs are not asked here.
    static void checkCompactable(const QString &path, const QString &tempPath);

    // Writes into the new file target (refused with 3204 when it exists) a copy of what is
    // committed in path, read through the engine in one read transaction under its shared
    // lock, whatever the journal mode: a write transaction another program has open is not in
    // it, even where its pages went into the file already, and no commit lands halfway. A
    // journal left by a writer that died is rolled back by the engine first, as at any first
    // read. The copy is a file of its own in rollback-journal mode; a file in write-ahead-log
    // mode without its log (nobody has it open) is copied as its bytes, and so it stays, when
    // it did not change and no log appeared meanwhile: that leaves no side file beside it and
    // needs no write access to its folder. While another program
    // writes into the file the copy waits as every connection does, then fails with 3260; 3356
    // while the file is held exclusively; 3343 for a file not of this layer; 3026 for want of
    // room. On any failure no target is left.
    static void copyCommitted(const QString &path, const QString &target);

    // Copies the file at path as its bytes stand, damaged or not, into the new file target (made
    // exclusively, with the file's permissions, synced), and with it the write-ahead log beside it
    // into "<target>-wal" when it has one with anything in it. Nothing of the file is read as a
    // database: the bytes come through a connection of the engine's own under its shared lock,
    // and in write-ahead-log mode also under the log's write and checkpoint locks, so no commit
    // and no checkpoint lands while they are read and the two copies agree. Side files the engine
    // needs for its locks that were not there before go again when nobody else has the file
    // open. While another program writes into the file (or holds the log's locks) it waits as
    // every connection does, then fails with 3218; 3356 while the file is held exclusively; 3024
    // for a missing file, 3044 for one that is no regular file; 3026 for want of room (a full
    // disk or quota, a file-size limit); 3204 when target exists; 3000 with the system's text for
    // anything else. On any failure no copy is left. Each is written under a name of its own in
    // target's folder ("<name>.unfinished") and gets its name only when whole on the disk, never
    // in place of a file there, the log first; cut short by a kill, nothing is under target's name
    // (at worst a whole log), and what was written stays under the unfinished name.
    static void copyAsItStands(const QString &path, const QString &target);

    // Called, when set, in every compaction once the copy is written and before it is checked
    // and used, with the copy's path; lets a test hold a compaction there.
    static void setCompactionPause(std::function<void(const QString &copy)> pause);

    // Whether two names lead to one existing file (device and inode): the identity by which
    // opening, compaction and removal meet each other's locks.
    static bool isSameFile(const QString &a, const QString &b);

    // Whether the file (a link is followed) begins as the databases of this layer do, whatever
    // the rest of it holds: a damaged one of ours counts. Reads its first bytes, changes
    // nothing, and never waits on a FIFO.
    static bool isDatabaseFile(const QString &path);

    // Whether removing or replacing the file could cost a database what it holds: the file, or
    // the database it belongs to (its main file, -wal, -shm or -journal), is in use by any
    // program, this one included, under whatever name or link it is asked for. A -wal, -shm or
    // -journal name beside an existing database always belongs to it, used or not: such a file
    // may hold its last commits. Asks without opening a file this process has open.
    static bool isInUse(const QString &path);

    // Removes a database file with its -wal, -shm and -journal files. False when the main file
    // exists and cannot be removed, or while it is in use (isInUse()): nothing is removed then.
    static bool deleteDatabaseFiles(const QString &path);
};

// An open database (DAO's Database). A default-constructed handle is closed.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &);
    Database &operator=(const Database &);
    Database(Database &&) noexcept;
    Database &operator=(Database &&) noexcept;

    bool isOpen() const;
    // Ends the connection and releases the lock; every recordset of it becomes unusable.
    // Rolls back an open transaction. Harmless on a closed handle.
    void close();
    QString name() const;     // the path as given when opened
    QString filePath() const; // absolute path
    bool isReadOnly() const;
    QString locale() const;          // the Jet locale string given at creation
    QString collationLocale() const; // ICU locale of the collation ("nl")
    // Whether two texts are one key to this file's unique indexes: its own
    // collation (case-blind, accents count), not an upper-casing of them.
    bool sameText(QStringView a, QStringView b) const;
    // The text as a key that is equal for two texts exactly when sameText()
    // takes them for one: for sets and maps of texts of this file.
    QByteArray textKey(QStringView text) const;

    // --- table definitions (our metadata; always read fresh from the file)
    QList<TableDef> tableDefs() const; // creation order, with fields, indexes, properties
    TableDef tableDef(const QString &table) const; // 3265 when missing
    bool hasTableDef(const QString &table) const;
    // Creates the table with its fields (properties included) and indexes. 3010 name in use,
    // 3125 bad name, 3264 no fields, 3191 duplicate field, 3259 bad type or size.
    void appendTableDef(const TableDef &def);
    // Drops the table with its indexes and properties. 3265 missing, 3303 while a relation
    // names it.
    void deleteTableDef(const QString &table);
    // Adds a field to an existing table. A required field cannot be added to a table with rows
    // (3314). 3078 table missing, 3191 name in use.
    void appendField(const QString &table, const Field &field);

    // --- indexes
    // 3078 table missing, 3284 name in use on that table, 3265 a key field missing, 3264 no
    // fields, 3022 existing rows break uniqueness (nothing is created then).
    void appendIndex(const QString &table, const Index &index);
    bool hasIndex(const QString &table, const QString &index) const;

    // --- relations
    QList<Relation> relations() const; // creation order, stored spelling of every name
    Relation relation(const QString &name) const; // 3265
    bool hasRelation(const QString &name) const;
    // 3367 name in use, 3078 a table missing, 3265 a field missing, 3366 no fields,
    // 3368 field types differ, 3201 existing foreign rows without a primary row.
    void appendRelation(const Relation &relation);
    void deleteRelation(const QString &name); // 3265

    // --- user properties of a field, in append order
    QList<Property> properties(const QString &table, const QString &field) const;
    Property property(const QString &table, const QString &field, const QString &name) const; // 3270
    // 3012 name in use on that field; 3078/3265 table/field missing; 3421 value does not fit.
    void appendProperty(const QString &table, const QString &field, const Property &property);

    // --- data
    // A table cursor (3078 when the table is missing). It starts on the first row in
    // insertion order, without a current index.
    Recordset openTable(const QString &table);
    // A read-only recordset over one SELECT, in SQLite's dialect; values only through the
    // positional parameters (? or ?N). Snapshot: the result is read completely when it opens.
    // ForwardOnly: rows are read one at a time as it moves (see Recordset). Table: 3219.
    Recordset openRecordset(const QString &sql, const QVariantList &params = {},
                            RecordsetType type = RecordsetType::Snapshot);
    // Runs one statement (UPDATE, INSERT, DELETE, ...) with positional parameters; returns the
    // number of rows it changed. Constraint failures give the same numbers as cursor writes.
    qint64 execute(const QString &sql, const QVariantList &params = {});

    // --- transactions (nest; the outermost one takes the write lock at once)
    void beginTrans();
    void commitTrans(); // 3034 without beginTrans
    void rollback();    // 3034 without beginTrans
    int transactionDepth() const;

private:
    friend class Workspace;
    friend class Recordset;
    explicit Database(std::shared_ptr<detail::DatabaseImpl> impl);
    std::shared_ptr<detail::DatabaseImpl> d;
};

using Bookmark = qint64;

enum class EditMode { None, Edit, AddNew };

// A cursor: a table cursor (openTable) or a read-only SQL recordset (openRecordset).
//
// Table cursors
// - Order: insertion order until setIndex; then the index order, ties in insertion order,
//   Null keys first. setIndex moves to the first row; 3265 for an unknown index.
// - seek(op, key): op is "=", ">", ">=", "<" or "<="; key holds the values of the full key
//   or of its leading fields. "=" and ">=" and ">" find the first row in index order that
//   fits, "<" and "<=" the last. Text compares by the collation, numbers as numbers (a
//   number for a Long key may be given as double or numeric text), Null equals Null and
//   sorts first. A miss sets noMatch() and leaves no current row (eof() after "=", ">", ">=";
//   bof() after "<", "<="). 3019 without an index, 3001 bad op or too many values, 3464 a
//   value that cannot compare with its key field.
// - Every move re-reads from the file: changes through other cursors, SQL and other
//   connections or processes show at the next move. Reading a field after a write through
//   this database (any cursor, any SQL) reads the row again. (Moves may be served from rows
//   read ahead, but only while the file is provably unchanged.) A field or index added to the
//   table after the cursor opened: fields need a new cursor; indexes are found by setIndex.
// - addNew/edit fill a buffer; setValue checks type, range and size at once (3421, 6,
//   3163); update checks required (3314) and zero length (3315), then unique (3022) and
//   relations (3200, 3201). A failed update keeps the buffer: fix and update again, or
//   cancelUpdate. After update of addNew the position is unchanged (lastModified() is the new
//   row); after update of edit the cursor stays on the row, at its new place in the order.
//   A move or seek while editing drops the edit.
// - deleteRecord leaves no current row (3021 on read); moveNext goes to the row after it.
//
// SQL recordsets: read-only (3027 on writes); fields by name (case-blind, also "Table.Field"
// for a plain column) or ordinal; duplicate names resolve to the first.
// - Snapshot: the whole result, read when it opens; the file is not read again.
// - ForwardOnly: for reading a large result once, front to back, without holding it: only the
//   current row exists. Only moveNext (moveFirst, moveLast, movePrevious: 3219);
//   recordCount() is the number of rows moved onto so far. From opening until eof() (or close,
//   destruction, the database's close) it holds a read transaction on the file: under WAL,
//   writers elsewhere go on but no checkpoint can pass it and the -wal file grows; under a
//   rollback journal no one else can commit. So read it to its end without waiting for the
//   user in between (no question, no event loop that lets input through). Reaching eof()
//   ends the read at once, as does an error while moving (which leaves it at eof()). Rows
//   this connection writes meanwhile into the tables it reads may or may not show: do not.
//
// Both: a new recordset stands on its first row (bof() and eof() both true when empty);
// moving past either end sets bof()/eof(); moving again from there, or moveFirst/moveLast
// on an empty recordset, gives 3021.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset &);
    Recordset &operator=(const Recordset &);
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;

    bool isOpen() const; // false after close() or after its database closed
    void close();
    RecordsetType type() const;
    QString tableName() const; // table cursors: the stored table name

    // --- table cursors
    QString index() const; // current index, stored spelling; empty for insertion order
    void setIndex(const QString &index);
    void seek(QStringView comparison, const QVariantList &key);
    bool noMatch() const;

    // --- moving
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    bool bof() const;
    bool eof() const;
    // Table cursors: rows in the table now. SQL: rows in the result.
    int recordCount() const;

    // --- fields
    int fieldCount() const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const; // 3265 when missing
    bool hasField(const QString &name) const;
    QList<Field> fields() const; // table cursors: the definitions; SQL: names and types seen
    // The current row's value (or the edit buffer's while editing). 3021 without a row,
    // 3167 when the row was deleted by someone else, 3265 unknown name or ordinal.
    QVariant value(const QString &name) const;
    QVariant value(int ordinal) const;
    QVariant operator[](const QString &name) const { return value(name); }

    // --- writing (table cursors)
    void addNew();
    void edit(); // 3021 without a current row
    void setValue(const QString &name, const QVariant &value);
    void setValue(int ordinal, const QVariant &value);
    void update();
    void cancelUpdate(); // 3020 when not editing
    void deleteRecord(); // 3021 without a current row
    EditMode editMode() const;

    // --- bookmarks (row identity; valid while the row exists)
    Bookmark bookmark() const;      // of the current row (3021 without)
    void setBookmark(Bookmark mark); // makes that row current (3167 when gone)
    Bookmark lastModified() const;   // row last written by update() of this cursor (3021 none)
    void moveToLastModified() { setBookmark(lastModified()); }

private:
    friend class Database;
    explicit Recordset(std::shared_ptr<detail::RecordsetImpl> impl);
    std::shared_ptr<detail::RecordsetImpl> d;
};

} // namespace dao
