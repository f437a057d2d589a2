#pragma once
// Internals shared by the layer's sources; not for callers.

#include "platform/db/dao.h"

#include <QHash>

#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

namespace dao::internal {

// Characters as SQLite's length() counts them: code points.
int characterCount(const QString &text);
// toStorage() with the field's name for the error text.
QVariant toStorage(DataType type, const QVariant &value, int size, const QString &field);

// Case-blind key of a name (tables, fields, indexes, relations, properties).
inline QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}
QString quoted(const QString &identifier);
QString sqlString(const QString &text); // a literal, for DDL only (never for values)

// --- SQLite plumbing

// An owned prepared statement.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const QString &sql);
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(Stmt &&other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Stmt &operator=(Stmt &&other) noexcept
    {
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    sqlite3_stmt *get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }
    void bind(int index, const QVariant &value);
    void bindAll(const QVariantList &values);
    bool step(); // true for a row; throws on failure (after resetting)
    void reset() { sqlite3_reset(stmt_); }
    void clear() { sqlite3_clear_bindings(stmt_); }
    QVariant column(int index) const;
    qint64 columnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
    QString columnText(int index) const;
    void finalize()
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt *stmt_ = nullptr;
};

// Turns a failed SQLite call into the layer's error.
[[noreturn]] void throwSqlite(sqlite3 *db, int rc, const QString &context = QString());
Error sqliteError(sqlite3 *db, int rc, const QString &context = QString());
void exec(sqlite3 *db, const QString &sql);

// Registers the collation hook and our SQL functions on a connection.
void registerFunctions(sqlite3 *db);
QString collationName(const QString &icuLocale); // "px_nl"
QString icuLocaleFor(const QString &jetLocale);  // ";LANGID=0x0413;..." -> "nl"
QString collatorVersion(const QString &icuLocale);

// Jet's Like on two texts (case-blind, accent-sensitive).
bool jetLike(const QString &value, const QString &pattern);

// SQL's Like ("%" any run, "_" one character, the escape character makes the next one
// literal), telling apart what the collation tells apart: case-blind for all of Unicode,
// accent-sensitive. Registered as like() on every connection.
struct LikePattern {
    static constexpr char32_t AnyRun = 0xFFFFFFFF;
    static constexpr char32_t AnyOne = 0xFFFFFFFE;
    QList<char32_t> tokens; // folded characters and the two wildcards
    std::optional<char32_t> escape;
    bool matchesNothing = false;
};
QList<char32_t> foldForLike(const QString &text);
LikePattern compileLike(const QString &pattern, std::optional<char32_t> escape);
bool likeMatches(const QString &value, const LikePattern &pattern);
bool sqlLike(const QString &value, const QString &pattern, std::optional<char32_t> escape = {});

// --- advisory lock (flock) on the database file itself, so that every name of one file
// (links, other spellings) meets the same lock; SQLite's own POSIX locks are not touched.
class FileLock {
public:
    enum class Result { Locked, Busy, Unavailable };
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    // Takes over other's lock.
    void adopt(FileLock &other)
    {
        release();
        std::swap(fd_, other.fd_);
        std::swap(besideFd_, other.besideFd_);
        std::swap(id_, other.id_);
    }
    // Locks the file that path leads to. Unavailable when it cannot be opened.
    Result acquire(const QString &path, bool exclusive);
    // Creates path, which must not exist, with mode 0600 and locks it exclusively; Busy when
    // the name was taken meanwhile.
    Result create(const QString &path);
    void release();
    bool held() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // Whether both names lead to one existing file.
    static bool sameFile(const QString &a, const QString &b);
    // Whether a lock of this process is on the file path leads to: a database it has open.
    static bool heldHere(const QString &path);

private:
    Result lockFile(const QString &path, bool exclusive, bool createNew);
    int fd_ = -1;
    int besideFd_ = -1; // the lock file beside it, on network file systems
    std::pair<dev_t, ino_t> id_{};
};

// A statement of the connection's cache, lent out for one use: released, it is reset with
// its bindings cleared, so it holds no read transaction and no old values. A statement that is
// lent out already (a use inside a use) gives a fresh one, finalized after that use.
struct ColumnsDescription; // made by the recordsets

struct CachedStmt {
    Stmt stmt;
    bool busy = false;
    quint64 lastUse = 0;
    // What the statement's columns are, kept while the connection's schema epoch is the same.
    std::shared_ptr<const ColumnsDescription> columns;
    quint64 columnsEpoch = 0;
    int columnsPrepared = -1;
};

class StmtLease {
public:
    explicit StmtLease(std::shared_ptr<CachedStmt> cached) : cached_(std::move(cached)) { cached_->busy = true; }
    explicit StmtLease(Stmt own) : own_(std::move(own)) {}
    ~StmtLease()
    {
        if (!cached_)
            return;
        if (cached_->stmt) {
            cached_->stmt.reset();
            cached_->stmt.clear();
        }
        cached_->busy = false;
    }
    StmtLease(StmtLease &&) noexcept = default;
    StmtLease(const StmtLease &) = delete;
    StmtLease &operator=(const StmtLease &) = delete;
    StmtLease &operator=(StmtLease &&) = delete;

    Stmt &operator*() { return cached_ ? cached_->stmt : own_; }
    Stmt *operator->() { return &**this; }
    CachedStmt *cached() const { return cached_.get(); }

private:
    std::shared_ptr<CachedStmt> cached_;
    Stmt own_;
};

// --- metadata
struct TableInfo {
    QString name;
    QList<Field> fields; // with ordinalPosition
    QList<Index> indexes;
    QHash<QString, int> fieldByKey;
};

} // namespace dao::internal

namespace dao::detail {

struct DatabaseImpl {
    ~DatabaseImpl();

    sqlite3 *db = nullptr;
    QString name;
    QString path;
    bool readOnly = false;
    bool wal = false;
    QString jetLocale;
    QString icuLocale;
    QString collation; // SQL collation name
    internal::FileLock lock;
    // Bumped by every write, commit, rollback and schema change made through this connection;
    // cursors compare it with what they saw.
    quint64 generation = 1;
    int depth = 0;
    std::vector<std::weak_ptr<RecordsetImpl>> recordsets;
    internal::Stmt dataVersion;

    // Prepared statements by SQL text, finalized when the connection closes.
    std::unordered_map<QString, std::shared_ptr<internal::CachedStmt>> statementCache;
    quint64 statementUses = 0;
    internal::StmtLease statement(const QString &sql);

    void ensureOpen() const;
    void ensureWritable() const;
    void closeConnection();
    // Changes when another connection commits: the WAL index header, or data_version.
    struct Stamp {
        std::array<unsigned char, 48> bytes{};
        bool operator==(const Stamp &) const = default;
    };
    Stamp externalStamp();
    void changed() { ++generation; }

    // Metadata, kept while the schema is provably the one it was read under: no DDL of ours
    // since (forgetSchema), and no commit of another connection, or else the same schema_version.
    std::shared_ptr<const internal::TableInfo> table(const QString &name); // nullptr when missing
    std::shared_ptr<const internal::TableInfo> requireTable(const QString &name, int missingError);
    void forgetSchema()
    {
        tableCache.clear();
        ++schemaEpoch;
        schemaStampKnown = false;
    }
    void checkSchema();
    QHash<QString, std::shared_ptr<const internal::TableInfo>> tableCache;
    qint64 tableCacheSchema = -1;
    // Bumped whenever the table descriptions are dropped: what was derived from them is stale.
    quint64 schemaEpoch = 1;
    bool schemaStampKnown = false;
    Stamp schemaStamp;

    void registerRecordset(const std::shared_ptr<RecordsetImpl> &rs);
};

// Made in recordset.cpp.
std::shared_ptr<RecordsetImpl> makeTableCursor(const std::shared_ptr<DatabaseImpl> &db, const QString &table);
std::shared_ptr<RecordsetImpl> makeSnapshot(const std::shared_ptr<DatabaseImpl> &db, const QString &sql,
                                            const QVariantList &params);
std::shared_ptr<RecordsetImpl> makeForwardOnly(const std::shared_ptr<DatabaseImpl> &db, const QString &sql,
                                               const QVariantList &params);
void invalidate(RecordsetImpl &rs);

} // namespace dao::detail

namespace dao::internal {

// Shared by the engine wrapper and the compaction.
QVariant query1(sqlite3 *db, const QString &sql, const QVariantList &params = {});
void run(sqlite3 *db, const QString &sql, const QVariantList &params = {});
void fsyncPath(const QString &path, bool directory);
QString absolute(const QString &path);
void removeSideFiles(const QString &abs);
void closeQuietly(sqlite3 *db);
// Opens the connection, registers our functions and checks that the file is one of ours.
// vfs: the engine's file system to use by name; none, its default.
std::shared_ptr<detail::DatabaseImpl> openConnection(const QString &path, const QString &abs, bool readOnly,
                                                     const char *vfs = nullptr);

// The side files of the engine's log beside a database, as they were before a connection of ours
// opened it. A connection that failed (a compaction's, or an opening's for want of room) may
// leave the ones it made (the shared memory of the log, an empty log): they go, each only when it
// is a regular file of this user that no program uses. A log that holds anything stays: it may
// hold another program's commits. A rollback journal is never touched: a hot one is what
// restores the file. Call it once the connection is closed.
class SideFiles {
public:
    explicit SideFiles(const QString &database);
    void removeThoseMadeSince() const;

private:
    QString database_;
    bool wal_ = false;
    bool shm_ = false;
};

} // namespace dao::internal
