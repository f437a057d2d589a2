#include "platform/db/dao_internal.h"
#include "platform/files/open_here.h"
#include "platform/files/owned_removal.h"
#include "platform/files/user_file.h"
#include "platform/steps/write_steps.h"
#include "platform/text/collation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace dao {

using namespace internal;

namespace {

constexpr int kApplicationId = 0x50584442; // "PXDB"
constexpr int kFormatVersion = 1;

const char *const kMetadataSchema = R"(
CREATE TABLE pxdb_info(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE pxdb_tables(name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE);
CREATE TABLE pxdb_fields(table_key TEXT NOT NULL, ord INTEGER NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL,
    type INTEGER NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL, allow_zero_length INTEGER NOT NULL,
    PRIMARY KEY(table_key, ord), UNIQUE(table_key, name_key));
CREATE TABLE pxdb_indexes(table_key TEXT NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL, fields TEXT NOT NULL,
    is_unique INTEGER NOT NULL, is_primary INTEGER NOT NULL, sql_name TEXT NOT NULL, UNIQUE(table_key, name_key));
CREATE TABLE pxdb_relations(name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, table_name TEXT NOT NULL,
    foreign_table TEXT NOT NULL, attributes INTEGER NOT NULL, fields TEXT NOT NULL, foreign_fields TEXT NOT NULL);
CREATE TABLE pxdb_properties(table_key TEXT NOT NULL, field_key TEXT NOT NULL, name TEXT NOT NULL,
    name_key TEXT NOT NULL, type INTEGER NOT NULL, value, ddl INTEGER NOT NULL,
    UNIQUE(table_key, field_key, name_key));
)";

const QChar kListSeparator = QLatin1Char('\n'); // names never hold control characters

[[noreturn]] void fail(int number, const QString &text)
{
    throw Error(number, text);
}

void validateName(const QString &name, const char *what)
{
    bool bad = name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char(' '));
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('`')
            || c == QLatin1Char('[') || c == QLatin1Char(']'))
            bad = true;
    if (name.startsWith(QLatin1String("pxdb_"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        bad = true;
    if (qstrcmp(what, "field") == 0
        && (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0))
        bad = true;
    if (bad)
        fail(err::InvalidName, QStringLiteral("'%1' is not a valid %2 name.").arg(name, QLatin1String(what)));
}

bool isTextType(DataType t)
{
    return t == DataType::Text || t == DataType::Memo;
}

bool validFieldType(DataType t)
{
    switch (t) {
    case DataType::Boolean:
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Currency:
    case DataType::Single:
    case DataType::Double:
    case DataType::Date:
    case DataType::Text:
    case DataType::Memo:
        return true;
    default:
        return false;
    }
}

// The column definition: storage type, the collation for text, and the checks that hold raw
// SQL to the same rules as the cursors. Each check is named after the error it stands for.
QString columnDefinition(const Field &f, const QString &collation)
{
    const QString c = quoted(f.name);
    auto check = [&](int number, const QString &condition) {
        return QStringLiteral(" CONSTRAINT %1 CHECK(%2)").arg(quoted(QStringLiteral("pxdb:%1:%2").arg(number).arg(f.name)),
                                                               condition);
    };
    QString def = c;
    if (f.required)
        def += check(3314, c + QStringLiteral(" IS NOT NULL"));
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
        def.insert(c.size(), QStringLiteral(" TEXT COLLATE ") + quoted(collation));
        def += check(err::ConversionError, QStringLiteral("typeof(%1) IN ('text','null')").arg(c));
        if (!f.allowZeroLength)
            def += check(3315, QStringLiteral("length(%1) > 0").arg(c));
        if (f.type == DataType::Text)
            def += check(err::FieldTooSmall, QStringLiteral("length(%1) <= %2").arg(c).arg(f.size));
        break;
    case DataType::Boolean:
        def.insert(c.size(), QStringLiteral(" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 0"));
        def += check(err::ConversionError, QStringLiteral("%1 IN (-1, 0)").arg(c));
        break;
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Currency: {
        def.insert(c.size(), QStringLiteral(" INTEGER"));
        def += check(err::ConversionError, QStringLiteral("typeof(%1) IN ('integer','null')").arg(c));
        const char *range = f.type == DataType::Byte      ? "0 AND 255"
                            : f.type == DataType::Integer ? "-32768 AND 32767"
                            : f.type == DataType::Long    ? "-2147483648 AND 2147483647"
                                                          : nullptr;
        if (range)
            def += check(err::Overflow, QStringLiteral("%1 BETWEEN %2").arg(c, QLatin1String(range)));
        break;
    }
    case DataType::Single:
    case DataType::Double:
    case DataType::Date:
        def.insert(c.size(), QStringLiteral(" REAL"));
        def += check(err::ConversionError, QStringLiteral("typeof(%1) IN ('real','null')").arg(c));
        if (f.type == DataType::Single)
            def += check(err::Overflow, QStringLiteral("abs(%1) <= 3.402823466e38").arg(c));
        if (f.type == DataType::Date)
            def += check(err::Overflow, QStringLiteral("%1 BETWEEN -657434 AND 2958466").arg(c));
        break;
    case DataType::Binary:
        break;
    }
    return def;
}

Field normalisedField(Field f)
{
    validateName(f.name, "field");
    if (!validFieldType(f.type))
        fail(err::InvalidFieldType, QStringLiteral("Field '%1' has a type this database cannot store.").arg(f.name));
    if (f.type == DataType::Text) {
        if (f.size == 0)
            f.size = 255;
        if (f.size < 1 || f.size > 255)
            fail(err::InvalidFieldType, QStringLiteral("Text field '%1' must hold 1 to 255 characters.").arg(f.name));
    } else {
        f.size = 0;
    }
    if (!isTextType(f.type))
        f.allowZeroLength = false;
    return f;
}

QString sqlIndexName(const QString &table, const QString &index)
{
    return table + QLatin1Char('.') + index;
}

QString triggerName(const QString &relation, const char *kind)
{
    return QStringLiteral("pxrel.%1.%2").arg(relation, QLatin1String(kind));
}

// RAII transaction for our own multi-statement changes; nests inside a caller's transaction.
class Change {
public:
    explicit Change(detail::DatabaseImpl &d) : d_(d)
    {
        d_.ensureWritable();
        exec(d_.db, QStringLiteral("SAVEPOINT pxdb_change"));
    }
    void commit()
    {
        exec(d_.db, QStringLiteral("RELEASE pxdb_change"));
        done_ = true;
        d_.changed();
        d_.forgetSchema();
    }
    ~Change()
    {
        if (!done_) {
            sqlite3_exec(d_.db, "ROLLBACK TO pxdb_change; RELEASE pxdb_change", nullptr, nullptr, nullptr);
            d_.changed();
            d_.forgetSchema();
        }
    }

private:
    detail::DatabaseImpl &d_;
    bool done_ = false;
};

} // namespace

namespace internal {

QVariant query1(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    Stmt s(db, sql);
    s.bindAll(params);
    return s.step() ? s.column(0) : QVariant();
}

void run(sqlite3 *db, const QString &sql, const QVariantList &params)
{
    Stmt s(db, sql);
    s.bindAll(params);
    while (s.step()) {
    }
}

void fsyncPath(const QString &path, bool directory)
{
    const int fd = ::open(path.toLocal8Bit().constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

void removeSideFiles(const QString &abs)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(abs + QLatin1String(suffix));
}

void closeQuietly(sqlite3 *db)
{
    if (db)
        sqlite3_close_v2(db);
}

// Opens the connection, registers our functions and checks that the file is one of ours.
std::shared_ptr<detail::DatabaseImpl> openConnection(const QString &path, const QString &abs, bool readOnly,
                                                     const char *vfs)
{
    auto impl = std::make_shared<detail::DatabaseImpl>();
    impl->name = path;
    impl->path = abs;
    impl->readOnly = readOnly;

    auto attempt = [&](const QByteArray &target, int flags) -> int {
        closeQuietly(impl->db);
        impl->db = nullptr;
        int rc = sqlite3_open_v2(target.constData(), &impl->db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                 vfs);
        if (rc != SQLITE_OK)
            return rc;
        registerFunctions(impl->db);
        sqlite3_busy_timeout(impl->db, 3000);
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(impl->db, "PRAGMA application_id", -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                rc = sqlite3_column_int(s, 0) == kApplicationId ? SQLITE_OK : SQLITE_NOTADB;
            } else {
                rc = sqlite3_extended_errcode(impl->db);
            }
        }
        sqlite3_finalize(s);
        return rc;
    };

    const SideFiles sideFiles(abs);
    bool immutable = false;
    int rc = attempt(abs.toUtf8(), readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    if (readOnly && rc == SQLITE_READONLY_ROLLBACK) {
        // A journal left by a writer that died holds the file's committed content: only a
        // connection that may write puts it back, which the engine does at its first read.
        sqlite3 *restorer = nullptr;
        if (sqlite3_open_v2(abs.toUtf8().constData(), &restorer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs)
            == SQLITE_OK) {
            sqlite3_busy_timeout(restorer, 3000);
            sqlite3_exec(restorer, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        }
        closeQuietly(restorer);
        rc = attempt(abs.toUtf8(), SQLITE_OPEN_READONLY);
    }
    // Never where the file has a journal to be rolled back: the pages in it are not committed.
    if (readOnly && rc != SQLITE_OK && rc != SQLITE_READONLY_ROLLBACK && (rc & 0xff) != SQLITE_NOTADB
        && (rc & 0xff) != SQLITE_BUSY) {
        // A WAL file in a folder we cannot write: nobody can be writing it either, so read it as is.
        const QByteArray uri = QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        const int again = attempt(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        if (again == SQLITE_OK) {
            rc = SQLITE_OK;
            immutable = true;
        }
    }
    if (rc != SQLITE_OK) {
        const Error e = (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT
                            ? Error(err::NotOurDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path))
                            : sqliteError(impl->db, rc, QString());
        closeQuietly(impl->db);
        impl->db = nullptr;
        // No room for the log's shared memory: what the failed connection made of it goes.
        if (e.number() == err::DiskFull)
            sideFiles.removeThoseMadeSince();
        throw e;
    }
    try {
        Stmt info(impl->db, QStringLiteral("SELECT key, value FROM pxdb_info"));
        QHash<QString, QVariant> values;
        while (info.step())
            values.insert(info.columnText(0), info.column(1));
        if (values.value(QStringLiteral("format")).toInt() < 1)
            fail(err::NotOurDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path));
        if (values.value(QStringLiteral("format")).toInt() > kFormatVersion)
            fail(err::NotOurDatabase,
                 QStringLiteral("'%1' was written by a newer version of this program.").arg(path));
        impl->jetLocale = values.value(QStringLiteral("locale")).toString();
        impl->icuLocale = values.value(QStringLiteral("collation_locale")).toString();
        impl->collation = collationName(impl->icuLocale);
        const QString journal = query1(impl->db, QStringLiteral("PRAGMA journal_mode")).toString();
        impl->wal = !immutable && journal.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        exec(impl->db, QStringLiteral("PRAGMA cache_size=-16000; PRAGMA temp_store=MEMORY"));
        if (!readOnly) {
            exec(impl->db, impl->wal ? QStringLiteral("PRAGMA synchronous=NORMAL") : QStringLiteral("PRAGMA synchronous=FULL"));
            const QString version = collatorVersion(impl->icuLocale);
            if (!version.isEmpty() && version != values.value(QStringLiteral("collation_version")).toString()) {
                // Index order depends on the collator: rebuild it under the one we have now.
                exec(impl->db, QStringLiteral("BEGIN IMMEDIATE"));
                try {
                    exec(impl->db, QStringLiteral("REINDEX ") + quoted(impl->collation));
                    run(impl->db, QStringLiteral("INSERT OR REPLACE INTO pxdb_info VALUES('collation_version', ?)"),
                        {version});
                    exec(impl->db, QStringLiteral("COMMIT"));
                } catch (...) {
                    sqlite3_exec(impl->db, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            }
        }
    } catch (const Error &e) {
        closeQuietly(impl->db);
        impl->db = nullptr;
        if (e.number() == err::Generic)
            throw Error(err::NotOurDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path));
        throw;
    }
    return impl;
}

} // namespace internal

namespace {

void writeSchemaOfNewFile(sqlite3 *db, const QString &jetLocale, const QString &icuLocale, JournalMode journal)
{
    exec(db, QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2").arg(kApplicationId).arg(kFormatVersion));
    if (journal == JournalMode::Wal) {
        if (query1(db, QStringLiteral("PRAGMA journal_mode=WAL")).toString().compare(QLatin1String("wal"),
                                                                                      Qt::CaseInsensitive)
            != 0)
            fail(err::Generic, QStringLiteral("The database cannot use write-ahead logging here."));
    }
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        exec(db, QString::fromLatin1(kMetadataSchema));
        const QList<std::pair<QString, QVariant>> info = {
            {QStringLiteral("format"), kFormatVersion},
            {QStringLiteral("locale"), jetLocale},
            {QStringLiteral("collation_locale"), icuLocale},
            {QStringLiteral("collation_version"), collatorVersion(icuLocale)},
            {QStringLiteral("journal"), journal == JournalMode::Wal ? QStringLiteral("wal") : QStringLiteral("delete")},
        };
        for (const auto &[key, value] : info)
            run(db, QStringLiteral("INSERT INTO pxdb_info VALUES(?, ?)"), {key, value});
        exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------- DatabaseImpl

namespace detail {

DatabaseImpl::~DatabaseImpl()
{
    closeConnection();
}

void DatabaseImpl::ensureOpen() const
{
    if (!db)
        fail(err::ObjectClosed, QStringLiteral("Object invalid or no longer set: the database is closed."));
}

void DatabaseImpl::ensureWritable() const
{
    ensureOpen();
    if (readOnly)
        fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
}

void DatabaseImpl::closeConnection()
{
    for (const auto &weak : recordsets)
        if (auto rs = weak.lock())
            invalidate(*rs);
    recordsets.clear();
    forgetSchema();
    // A lease still out keeps its entry alive, holding a finalized (null) statement.
    for (auto &[sql, cached] : statementCache)
        cached->stmt.finalize();
    statementCache.clear();
    dataVersion = Stmt();
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    depth = 0;
    lock.release();
}

DatabaseImpl::Stamp DatabaseImpl::externalStamp()
{
    Stamp stamp;
    if (wal) {
        // The WAL index header changes with every commit of any connection; reading it from the
        // shared memory costs nothing, where asking SQLite costs a read transaction.
        sqlite3_file *file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods
            && file->pMethods->iVersion >= 2) {
            volatile void *region = nullptr;
            if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) == SQLITE_OK && region) {
                const volatile unsigned char *p = static_cast<const volatile unsigned char *>(region);
                for (std::size_t i = 0; i < stamp.bytes.size(); ++i)
                    stamp.bytes[i] = p[i];
                return stamp;
            }
        }
    }
    if (!dataVersion)
        dataVersion = Stmt(db, QStringLiteral("PRAGMA data_version"));
    dataVersion.reset();
    dataVersion.step();
    const qint64 v = dataVersion.columnInt(0);
    dataVersion.reset();
    memcpy(stamp.bytes.data(), &v, sizeof v);
    return stamp;
}

void DatabaseImpl::registerRecordset(const std::shared_ptr<RecordsetImpl> &rs)
{
    // Drop the entries of recordsets that are gone, so the list stays short.
    std::erase_if(recordsets, [](const std::weak_ptr<RecordsetImpl> &w) { return w.expired(); });
    recordsets.push_back(rs);
}

StmtLease DatabaseImpl::statement(const QString &sql)
{
    ensureOpen();
    ++statementUses;
    auto found = statementCache.find(sql);
    if (found != statementCache.end()) {
        if (found->second->busy)
            return StmtLease(Stmt(db, sql));
        found->second->lastUse = statementUses;
        return StmtLease(found->second);
    }
    // Callers that write values into their SQL text would fill the cache without end.
    constexpr std::size_t kMaxStatements = 200;
    if (statementCache.size() >= kMaxStatements) {
        auto oldest = statementCache.end();
        for (auto it = statementCache.begin(); it != statementCache.end(); ++it)
            if (!it->second->busy && (oldest == statementCache.end() || it->second->lastUse < oldest->second->lastUse))
                oldest = it;
        if (oldest != statementCache.end())
            statementCache.erase(oldest);
    }
    auto cached = std::make_shared<CachedStmt>();
    cached->stmt = Stmt(db, sql);
    cached->lastUse = statementUses;
    statementCache.emplace(sql, cached);
    return StmtLease(cached);
}

void DatabaseImpl::checkSchema()
{
    ensureOpen();
    const Stamp now = externalStamp();
    if (schemaStampKnown && now == schemaStamp)
        return;
    StmtLease version = statement(QStringLiteral("PRAGMA schema_version"));
    version->step();
    const qint64 schema = version->columnInt(0);
    if (schema != tableCacheSchema) {
        tableCache.clear();
        ++schemaEpoch;
        tableCacheSchema = schema;
    }
    schemaStamp = now;
    // Inside a transaction the stamp may run ahead of the snapshot the version was read from.
    schemaStampKnown = sqlite3_get_autocommit(db) != 0;
}

std::shared_ptr<const TableInfo> DatabaseImpl::table(const QString &tableName)
{
    checkSchema();
    const QString key = nameKey(tableName);
    if (auto it = tableCache.constFind(key); it != tableCache.constEnd())
        return *it;

    Stmt t(db, QStringLiteral("SELECT name FROM pxdb_tables WHERE name_key = ?"));
    t.bind(1, key);
    if (!t.step())
        return nullptr;
    auto info = std::make_shared<TableInfo>();
    info->name = t.columnText(0);

    Stmt f(db, QStringLiteral("SELECT name, type, size, required, allow_zero_length, ord FROM pxdb_fields "
                              "WHERE table_key = ? ORDER BY ord"));
    f.bind(1, key);
    while (f.step()) {
        Field field(f.columnText(0), DataType(f.columnInt(1)), int(f.columnInt(2)));
        field.required = f.columnInt(3) != 0;
        field.allowZeroLength = f.columnInt(4) != 0;
        field.ordinalPosition = int(info->fields.size());
        info->fieldByKey.insert(nameKey(field.name), int(info->fields.size()));
        info->fields.append(field);
    }
    // The file itself has the last word: a table or index dropped, or an index made again
    // otherwise, by plain SQL counts as missing, so a check finds it and it can be made anew.
    if (!query1(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {info->name})
             .isValid())
        return nullptr;
    QHash<QString, bool> inFile; // SQL index name -> unique
    {
        Stmt list(db, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?)"));
        list.bind(1, info->name);
        while (list.step())
            inFile.insert(list.columnText(0), list.columnInt(1) != 0);
    }
    Stmt i(db, QStringLiteral("SELECT name, fields, is_unique, is_primary, sql_name FROM pxdb_indexes "
                              "WHERE table_key = ? ORDER BY rowid"));
    i.bind(1, key);
    while (i.step()) {
        Index index(i.columnText(0), i.columnText(1).split(kListSeparator), i.columnInt(2) != 0);
        index.primary = i.columnInt(3) != 0;
        // Only a damaged file has an index on a field its table lacks; cursors rely on it.
        for (const QString &field : std::as_const(index.fields))
            if (!info->fieldByKey.contains(nameKey(field)))
                fail(err::Corrupt, QStringLiteral("The database '%1' is damaged: index '%2' of table '%3' names a "
                                                  "missing field '%4'.")
                                       .arg(name, index.name, info->name, field));
        const QString sqlName = i.columnText(4);
        const auto found = inFile.constFind(sqlName);
        if (found == inFile.constEnd() || *found != (index.unique || index.primary))
            continue;
        QStringList columns;
        Stmt cols(db, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        cols.bind(1, sqlName);
        while (cols.step())
            columns << nameKey(cols.columnText(0));
        QStringList expected;
        for (const QString &f : index.fields)
            expected << nameKey(f);
        if (columns != expected)
            continue;
        info->indexes.append(index);
    }
    tableCache.insert(key, info);
    return info;
}

std::shared_ptr<const TableInfo> DatabaseImpl::requireTable(const QString &tableName, int missingError)
{
    auto info = table(tableName);
    if (!info)
        fail(missingError, missingError == err::ItemNotFound
                               ? QStringLiteral("Item not found in this collection: table '%1'.").arg(tableName)
                               : QStringLiteral("The database engine cannot find the table '%1'.").arg(tableName));
    return info;
}

} // namespace detail

// ---------------------------------------------------------------- TableDef

const Field *TableDef::findField(const QString &n) const
{
    for (const Field &f : fields)
        if (nameKey(f.name) == nameKey(n))
            return &f;
    return nullptr;
}

Field *TableDef::findField(const QString &n)
{
    for (Field &f : fields)
        if (nameKey(f.name) == nameKey(n))
            return &f;
    return nullptr;
}

const Index *TableDef::findIndex(const QString &n) const
{
    for (const Index &i : indexes)
        if (nameKey(i.name) == nameKey(n))
            return &i;
    return nullptr;
}

const Field &TableDef::field(const QString &n) const
{
    if (const Field *f = findField(n))
        return *f;
    fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1'.").arg(n));
}

const Index &TableDef::index(const QString &n) const
{
    if (const Index *i = findIndex(n))
        return *i;
    fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: index '%1'.").arg(n));
}

// ---------------------------------------------------------------- Workspace

Workspace &Workspace::defaultWorkspace()
{
    static Workspace workspace;
    return workspace;
}

Database Workspace::createDatabase(const QString &path, const QString &locale, const CreateOptions &options)
{
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    if (info.exists() || info.isSymLink())
        fail(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
    if (!info.dir().exists())
        fail(err::InvalidPath, QStringLiteral("'%1' is not a valid path.").arg(path));
    platform::steps::reach("new database: name looked at");
    // The name is taken here, exclusively: a file that appeared since the look above (another
    // program's catalogue) is never written into, nor removed on the way out.
    const int made = ::open(QFile::encodeName(abs).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) {
        if (errno == EEXIST)
            fail(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
        fail(err::InvalidPath, QStringLiteral("Cannot create '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(made);
    // Leftovers of an earlier file of this name would be replayed into the new one.
    removeSideFiles(abs);

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(abs.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(err::InvalidPath, QStringLiteral("Cannot create '%1': %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
        writeSchemaOfNewFile(db, locale, icuLocaleFor(locale), options.journal);
    } catch (...) {
        closeQuietly(db);
        QFile::remove(abs);
        removeSideFiles(abs);
        throw;
    }
    closeQuietly(db);

    Database opened = openDatabase(path, OpenMode::Shared);
    fsyncPath(info.absolutePath(), true);
    return opened;
}

Database Workspace::openDatabase(const QString &path, OpenMode mode)
{
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    if (!info.exists() || info.isDir())
        fail(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // The engine's open of a FIFO would wait for a writer for good; a device never ends.
    if (!info.isFile())
        fail(err::InvalidPath, QStringLiteral("'%1' is not a regular file.").arg(path));
    // A file this process has open other than as a database (the -shm or -wal of one open here):
    // the engine's descriptor would be closed beside its holder, dropping the holder's locks.
    if (platform::isOpenHere(abs) && !FileLock::heldHere(abs))
        fail(err::ExclusivelyHeld, QStringLiteral("'%1' is in use by this program; it cannot be opened as a database.").arg(path));
    const bool readOnly = mode == OpenMode::ReadOnly;
    // SQLite names its -wal and -shm files after the name it is given: writers through two
    // hard links of one file would each keep a log of their own and wreck the file between
    // them. Such a file is written by one connection at a time.
    struct stat st {};
    const bool otherNames = ::stat(QFile::encodeName(abs).constData(), &st) == 0 && st.st_nlink > 1;
    FileLock lock;
    const FileLock::Result locked = lock.acquire(abs, mode == OpenMode::Exclusive || (otherNames && !readOnly));
    if (locked == FileLock::Result::Busy)
        fail(err::ExclusivelyHeld, mode == OpenMode::Exclusive
                                       ? QStringLiteral("'%1' is in use by another user; it cannot be opened exclusively.").arg(path)
                                       : QStringLiteral("'%1' is held exclusively by another user.").arg(path));
    if (locked == FileLock::Result::Unavailable && mode == OpenMode::Exclusive)
        fail(err::InvalidPath, QStringLiteral("'%1' cannot be locked for exclusive use.").arg(path));
    auto impl = openConnection(path, abs, readOnly);
    impl->lock.adopt(lock);
    return Database(impl);
}

namespace {

// A file in write-ahead-log mode has its log beside it for as long as any connection has it
// open; without a log, everything committed is in the file itself. Such a file is copied as
// its bytes, so that not even the engine's side files appear beside a file nobody has open
// (nor are they needed in a folder this user cannot write).
bool inWalModeWithoutLog(const QString &abs)
{
    unsigned char header[20] = {};
    struct stat st {};
    return platform::readStartOfFile(abs, header, sizeof header) && header[18] == 2 && header[19] == 2
           && ::lstat(QFile::encodeName(abs + QStringLiteral("-wal")).constData(), &st) != 0 && errno == ENOENT;
}

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
           && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The bytes of the file into the new file target; true only when no log appeared beside it and
// the file did not change while it was read: no connection opened it meanwhile. Else nothing
// is left and the engine makes the copy. Thrown for want of room.
bool copyUnchangedFile(const QString &abs, const QString &target)
{
    platform::UserFileState state;
    const int from = platform::openRegularFile(abs, state);
    if (from < 0)
        return false;
    const QByteArray targetName = QFile::encodeName(target);
    const int to = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    struct stat before {}, after {};
    bool ok = to >= 0 && ::fstat(from, &before) == 0;
    int failure = 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                failure = errno;
            ok = w > 0;
            done += std::max<ssize_t>(w, 0);
        }
    }
    ok = ok && ::fstat(from, &after) == 0 && sameState(before, after) && inWalModeWithoutLog(abs);
    ::close(from);
    if (to >= 0 && ::close(to) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    if (!ok && to >= 0)
        ::unlink(targetName.constData());
    if (failure == ENOSPC || failure == EDQUOT || failure == EFBIG)
        fail(err::DiskFull, QStringLiteral("Not enough space on disk for a copy of '%1'.").arg(abs));
    return ok;
}

// What every copy of a catalogue refuses before it reads a byte: a missing or
// irregular file, one this program has open beside its engine, a target that
// is there already, a file a compaction holds (lock is held on return).
// Whether the file is open in this process.
bool refuseCopy(const QString &path, const QString &abs, const QString &target, const QString &targetAbs,
                FileLock &lock)
{
    const QFileInfo info(abs);
    if (!info.exists() || info.isDir())
        fail(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!info.isFile())
        fail(err::InvalidPath, QStringLiteral("'%1' is not a regular file.").arg(path));
    const bool openHere = platform::isOpenHere(abs);
    if (openHere && !FileLock::heldHere(abs))
        fail(err::ExclusivelyHeld, QStringLiteral("'%1' is in use by this program; it cannot be opened as a database.").arg(path));
    if (QFileInfo::exists(targetAbs) || QFileInfo(targetAbs).isSymLink())
        fail(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(target));
    // A compaction elsewhere holds the file exclusively from start to end.
    if (lock.acquire(abs, false) == FileLock::Result::Busy)
        fail(err::ExclusivelyHeld, QStringLiteral("'%1' is held exclusively by another user.").arg(path));
    return openHere;
}

} // namespace

void Workspace::copyCommitted(const QString &path, const QString &target)
{
    const QString abs = absolute(path);
    const QString targetAbs = absolute(target);
    FileLock lock;
    const bool openHere = refuseCopy(path, abs, target, targetAbs, lock);
    if (!openHere && inWalModeWithoutLog(abs) && copyUnchangedFile(abs, targetAbs))
        return;

    sqlite3 *source = nullptr;
    sqlite3 *copy = nullptr;
    bool made = false;
    const auto closeBoth = [&] {
        if (source)
            sqlite3_exec(source, "ROLLBACK", nullptr, nullptr, nullptr);
        closeQuietly(copy);
        closeQuietly(source);
        copy = source = nullptr;
    };
    // The first read of a transaction takes the engine's shared lock, waiting as long as any
    // connection of this layer waits while another program writes into the file; it is held
    // until the copy is whole, so no commit lands halfway and nothing uncommitted is read.
    const auto beginRead = [&](int flags) {
        closeBoth();
        int rc = sqlite3_open_v2(abs.toUtf8().constData(), &source, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                 nullptr);
        if (rc != SQLITE_OK)
            return rc;
        sqlite3_busy_timeout(source, 3000);
        // Another program's log stays as it is: this connection only reads.
        sqlite3_db_config(source, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        rc = sqlite3_exec(source, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(source);
    };
    try {
        int rc = beginRead(SQLITE_OPEN_READONLY);
        // A journal left by a writer that died holds the file's committed content: the engine
        // puts it back at the first read of a connection that may write.
        if (rc == SQLITE_READONLY_ROLLBACK)
            rc = beginRead(SQLITE_OPEN_READWRITE);
        if (rc != SQLITE_OK)
            throwSqlite(source, rc, QString());
        if (query1(source, QStringLiteral("PRAGMA application_id")).toInt() != kApplicationId)
            fail(err::NotOurDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path));

        rc = sqlite3_open_v2(targetAbs.toUtf8().constData(), &copy,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
        made = true;
        if (rc != SQLITE_OK)
            throwSqlite(copy, rc, QString());
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
        if (!backup)
            throwSqlite(copy, sqlite3_errcode(copy), QString());
        rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE)
            rc = finished;
        if (rc != SQLITE_OK)
            throwSqlite(copy, rc, QString());
        // The copy keeps no log of its own: it is one file, readable from any folder.
        exec(copy, QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (...) {
        closeBoth();
        if (made) {
            QFile::remove(targetAbs);
            removeSideFiles(targetAbs);
        }
        throw;
    }
    closeBoth();
}

namespace {

// A file being copied lies under a name of its own until it is whole, so that a copy under its
// real name is never part of one: "<name>.unfinished". One left by a run that was killed is left
// as it is; nothing shows whose it is.
QByteArray unfinishedName(const QByteArray &name)
{
    return name + ".unfinished";
}

// Writes what read gives, from offset 0 up to size, into the new file name in the folder (a
// descriptor), made exclusively with mode and synced; *fd then holds it open. The system's error
// of the failing step when it fails, and nothing of the file is left.
int writeCopy(int folder, const QByteArray &name, mode_t mode, sqlite3_int64 size,
              const std::function<int(char *, int, sqlite3_int64)> &read, int *fd)
{
    *fd = -1;
    const int to = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0)
        return errno;
    int failure = 0;
    char buffer[1 << 16];
    for (sqlite3_int64 offset = 0; offset < size && !failure;) {
        const int n = int(std::min<sqlite3_int64>(sizeof buffer, size - offset));
        if (read(buffer, n, offset) != SQLITE_OK) {
            failure = EIO;
            break;
        }
        for (int done = 0; done < n && !failure;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                failure = w < 0 ? errno : ENOSPC;
            else
                done += int(w);
        }
        offset += n;
        if (!failure && offset < size)
            platform::steps::reach("copy as it stands: part written");
    }
    if (!failure && (::fchmod(to, mode & 07777) != 0 || ::fsync(to) != 0))
        failure = errno;
    if (failure) {
        platform::removeIfSame(folder, name.constData(), to, false);
        ::close(to);
        return failure;
    }
    *fd = to;
    return 0;
}

// Gives the whole file fd, made under the name from in the folder, the name to, never in place
// of a file there. The system's error when it cannot.
int giveName(int folder, const QByteArray &from, const QByteArray &to, int fd)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system that cannot rename without replacing: a second name, then the first goes.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return errno;
    platform::removeIfSame(folder, from.constData(), fd, false);
    return 0;
}

bool pastDeadline(const std::chrono::steady_clock::time_point &deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
}

// The write-ahead log's locks in the engine's shared memory: writing into the log, checkpointing.
constexpr int kWalWriteLock = 0;
constexpr int kWalCheckpointLock = 1;

} // namespace

void Workspace::copyAsItStands(const QString &path, const QString &target)
{
    const QString abs = absolute(path);
    const QString targetAbs = absolute(target);
    FileLock held;
    refuseCopy(path, abs, target, targetAbs, held);

    // The engine's own connection, never used as one: its descriptor and its locks (which closing
    // another descriptor of the file beside it would drop) are all this borrows. Opening reads
    // nothing of what the file holds, and nothing is written through it; it may write only so
    // that its descriptor can take the exclusive lock that shows nobody else has the file open
    // (the engine opens a file it may not write read-only).
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(abs.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    sqlite3_file *file = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc != SQLITE_OK || !file || !file->pMethods || file->pMethods->iVersion < 2) {
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        closeQuietly(db);
        fail(err::Generic, QStringLiteral("Cannot read '%1': %2").arg(path, why));
    }
    const sqlite3_io_methods &io = *file->pMethods;
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    const QByteArray walName = QFile::encodeName(abs + QStringLiteral("-wal")) + QByteArray(2, '\0');
    const QByteArray shmName = QFile::encodeName(abs + QStringLiteral("-shm"));
    const QByteArray targetName = QFile::encodeName(QFileInfo(targetAbs).fileName());
    const QByteArray targetWal = targetName + "-wal";

    bool locked = false;
    bool shmMapped = false;
    bool shmMade = false;
    int walLocks = 0; // of kWalWriteLock and kWalCheckpointLock, the bits held
    sqlite3_file *log = nullptr;
    int folder = -1;
    int copyFd = -1;
    int logFd = -1;
    bool logNamed = false;
    const auto release = [&] {
        for (int *fd : {&copyFd, &logFd, &folder})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        if (log) {
            if (log->pMethods)
                log->pMethods->xClose(log);
            sqlite3_free(log);
            log = nullptr;
        }
        for (int l : {kWalWriteLock, kWalCheckpointLock})
            if (walLocks & (1 << l))
                io.xShmLock(file, l, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
        walLocks = 0;
        if (shmMapped) {
            // Shared memory this made goes again, as the engine's last connection takes its own
            // away: only while the file is held exclusively, so nobody else is using it.
            const bool alone = shmMade && io.xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK;
            io.xShmUnmap(file, alone ? 1 : 0);
            shmMapped = false;
        }
        if (locked)
            io.xUnlock(file, SQLITE_LOCK_NONE);
        locked = false;
        closeQuietly(db);
        db = nullptr;
    };
    try {
        // As long as any connection of this layer waits while another program writes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
        const auto busy = [&] {
            fail(err::CurrentlyLocked, QStringLiteral("'%1' is being written by another program.").arg(path));
        };
        for (;;) {
            rc = io.xLock(file, SQLITE_LOCK_SHARED);
            if (rc == SQLITE_OK)
                break;
            if ((rc & 0xff) != SQLITE_BUSY)
                throwSqlite(db, rc, QString());
            if (pastDeadline(deadline))
                busy();
        }
        locked = true;
        sqlite3_int64 size = 0;
        if ((rc = io.xFileSize(file, &size)) != SQLITE_OK)
            throwSqlite(db, rc, QString());
        // The engine takes a file with a log beside it, or marked so, as in write-ahead-log mode.
        unsigned char header[20] = {};
        if (size >= sqlite3_int64(sizeof header) && (rc = io.xRead(file, header, sizeof header, 0)) != SQLITE_OK)
            throwSqlite(db, rc, QString());
        int walExists = 0;
        if ((rc = vfs->xAccess(vfs, walName.constData(), SQLITE_ACCESS_EXISTS, &walExists)) != SQLITE_OK)
            throwSqlite(db, rc, QString());
        if (header[18] == 2 || walExists) {
            // A commit goes into the log and a checkpoint from it into the file: holding the log's
            // write and checkpoint locks, as a writer and a checkpointer do, keeps both as they
            // are while they are read. A writer that holds its lock already is waited for.
            struct stat st {};
            shmMade = ::lstat(shmName.constData(), &st) != 0 && errno == ENOENT;
            volatile void *region = nullptr;
            rc = io.xShmMap(file, 0, 32768, 0, &region);
            shmMapped = true;
            if (rc != SQLITE_OK)
                throwSqlite(db, rc, QString());
            for (;;) {
                if (io.xShmLock(file, kWalCheckpointLock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK) {
                    walLocks |= 1 << kWalCheckpointLock;
                    if (io.xShmLock(file, kWalWriteLock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) == SQLITE_OK) {
                        walLocks |= 1 << kWalWriteLock;
                        break;
                    }
                    // A checkpoint that waits for the write lock must not wait on this.
                    io.xShmLock(file, kWalCheckpointLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_EXCLUSIVE);
                    walLocks = 0;
                }
                if (pastDeadline(deadline))
                    busy();
            }
            if ((rc = vfs->xAccess(vfs, walName.constData(), SQLITE_ACCESS_EXISTS, &walExists)) != SQLITE_OK)
                throwSqlite(db, rc, QString());
            if (walExists) {
                // Opened as the engine opens a log: it never locks one.
                log = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
                if (!log)
                    fail(err::Generic, QStringLiteral("Out of memory."));
                std::memset(log, 0, size_t(vfs->szOsFile));
                int flags = 0;
                rc = vfs->xOpen(vfs, walName.constData(), log, SQLITE_OPEN_READONLY | SQLITE_OPEN_WAL, &flags);
                if (rc != SQLITE_OK)
                    throwSqlite(db, rc, QString());
            }
        }
        platform::steps::reach("copy as it stands: under lock");

        const auto failWith = [&](int error) {
            if (error == ENOSPC || error == EDQUOT || error == EFBIG)
                fail(err::DiskFull, QStringLiteral("Not enough space on disk for a copy of '%1'.").arg(path));
            if (error == EEXIST)
                fail(err::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(target));
            fail(err::Generic, QStringLiteral("Cannot copy '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
        };
        // The copy is open to whom the file is.
        struct stat st {};
        if (::stat(QFile::encodeName(abs).constData(), &st) != 0)
            failWith(errno);
        folder = ::open(QFile::encodeName(QFileInfo(targetAbs).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            failWith(errno);
        int error = writeCopy(folder, unfinishedName(targetName), st.st_mode, size,
                              [&](char *to, int n, sqlite3_int64 at) { return io.xRead(file, to, n, at); }, &copyFd);
        if (error)
            failWith(error);
        platform::steps::reach("copy as it stands: copy written");
        sqlite3_int64 logSize = 0;
        if (log && (rc = log->pMethods->xFileSize(log, &logSize)) != SQLITE_OK)
            throwSqlite(db, rc, QString());
        if (logSize > 0) {
            error = writeCopy(folder, unfinishedName(targetWal), st.st_mode, logSize,
                              [&](char *to, int n, sqlite3_int64 at) { return log->pMethods->xRead(log, to, n, at); }, &logFd);
            if (error)
                failWith(error);
        }
        platform::steps::reach("copy as it stands: log written");
        // Both whole on the disk, they get their names: the log first, so that a copy under its
        // name never lacks the changes its log holds.
        if (logFd >= 0) {
            if ((error = giveName(folder, unfinishedName(targetWal), targetWal, logFd)))
                failWith(error);
            logNamed = true;
            platform::steps::reach("copy as it stands: log named");
        }
        if ((error = giveName(folder, unfinishedName(targetName), targetName, copyFd)))
            failWith(error);
        ::fsync(folder);
    } catch (...) {
        if (folder >= 0) {
            if (logFd >= 0)
                platform::removeIfSame(folder, (logNamed ? targetWal : unfinishedName(targetWal)).constData(), logFd, false);
            if (copyFd >= 0)
                platform::removeIfSame(folder, unfinishedName(targetName).constData(), copyFd, false);
        }
        release();
        throw;
    }
    release();
}

bool Workspace::isSameFile(const QString &a, const QString &b)
{
    return FileLock::sameFile(a, b);
}

bool Workspace::isDatabaseFile(const QString &path)
{
    // A file this process has open (the open catalogue) is read through the descriptor it has:
    // closing one of our own would drop the engine's locks on it.
    unsigned char header[72] = {};
    const bool read = platform::readStartOfFile(absolute(path), header, sizeof header);
    // The engine's own mark, then the application id it keeps at offset 68 (big-endian).
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0)
        return false;
    const quint32 id = quint32(header[68]) << 24 | quint32(header[69]) << 16 | quint32(header[70]) << 8 | header[71];
    return id == quint32(kApplicationId);
}

namespace {

constexpr const char *kSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Whether the file begins as every SQLite database does. A file open here is read through the
// descriptor it has.
bool startsAsSqliteDatabase(const QString &abs)
{
    char header[16] = {};
    return platform::readStartOfFile(abs, header, sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0;
}

// The database whose side file the name is, when that database exists.
QString databaseOfSideFile(const QString &abs)
{
    for (const char *suffix : kSideSuffixes) {
        const QLatin1String s(suffix);
        if (abs.size() > s.size() && abs.endsWith(s) && startsAsSqliteDatabase(abs.chopped(s.size())))
            return abs.chopped(s.size());
    }
    return {};
}

// The file or one of its side files is used by some program.
bool usedWithItsSideFiles(const QString &abs)
{
    if (QFileInfo::exists(abs) && platform::isInUseByAnyProgram(abs))
        return true;
    for (const char *suffix : kSideSuffixes) {
        const QString side = abs + QLatin1String(suffix);
        if (QFileInfo::exists(side) && platform::isInUseByAnyProgram(side))
            return true;
    }
    return false;
}

} // namespace

bool Workspace::isInUse(const QString &path)
{
    const QString abs = absolute(path);
    // The name as given, and the file a link leads to: a link to a side file is named otherwise.
    QStringList names{abs};
    const QString real = QFileInfo(abs).canonicalFilePath();
    if (!real.isEmpty() && real != abs)
        names << real;
    for (const QString &name : names) {
        // Its other names (hard links) meet by identity: a file open here, or the locks on it.
        if (usedWithItsSideFiles(name) || !databaseOfSideFile(name).isEmpty())
            return true;
    }
    return false;
}

bool Workspace::deleteDatabaseFiles(const QString &path)
{
    const QString abs = absolute(path);
    // Other SQLite programs take no lock of ours, and a side file is nobody's to remove but its
    // database's engine. Asking opens nothing this process has open: closing such a descriptor
    // would drop its locks.
    if (isInUse(abs))
        return false;
    // Unlinking a file that another program has open would let it write on into a file nobody
    // can reach again: hold exclusive use across the removal, as the compaction does.
    FileLock lock;
    if (lock.acquire(abs, true) == FileLock::Result::Busy)
        return false;
    if (QFileInfo::exists(abs) && !QFile::remove(abs))
        return false;
    removeSideFiles(abs);
    return true; // releasing the lock removes its file
}

// ---------------------------------------------------------------- Database

Database::Database() = default;
Database::~Database() = default;
Database::Database(const Database &) = default;
Database &Database::operator=(const Database &) = default;
Database::Database(Database &&) noexcept = default;
Database &Database::operator=(Database &&) noexcept = default;
Database::Database(std::shared_ptr<detail::DatabaseImpl> impl) : d(std::move(impl)) {}

namespace {
detail::DatabaseImpl &impl(const std::shared_ptr<detail::DatabaseImpl> &d)
{
    if (!d || !d->db)
        fail(err::ObjectClosed, QStringLiteral("Object invalid or no longer set: the database is closed."));
    return *d;
}
} // namespace

bool Database::isOpen() const
{
    return d && d->db;
}

void Database::close()
{
    if (d)
        d->closeConnection();
}

QString Database::name() const
{
    return impl(d).name;
}

QString Database::filePath() const
{
    return impl(d).path;
}

bool Database::isReadOnly() const
{
    return impl(d).readOnly;
}

QString Database::locale() const
{
    return impl(d).jetLocale;
}

QString Database::collationLocale() const
{
    return impl(d).icuLocale;
}

// --- table definitions

QList<TableDef> Database::tableDefs() const
{
    auto &x = impl(d);
    QList<TableDef> result;
    Stmt t(x.db, QStringLiteral("SELECT name FROM pxdb_tables ORDER BY rowid"));
    QStringList names;
    while (t.step())
        names << t.columnText(0);
    for (const QString &name : names)
        if (x.table(name))
            result << tableDef(name);
    return result;
}

TableDef Database::tableDef(const QString &table) const
{
    auto &x = impl(d);
    auto info = x.requireTable(table, err::ItemNotFound);
    TableDef def(info->name);
    def.fields = info->fields;
    def.indexes = info->indexes;
    Stmt p(x.db, QStringLiteral("SELECT field_key, name, type, value, ddl FROM pxdb_properties WHERE table_key = ? "
                                "ORDER BY rowid"));
    p.bind(1, nameKey(info->name));
    while (p.step()) {
        if (Field *f = def.findField(p.columnText(0))) {
            const DataType type = DataType(p.columnInt(2));
            f->properties.append({p.columnText(1), type, fromStorage(type, p.column(3)), p.columnInt(4) != 0});
        }
    }
    return def;
}

bool Database::hasTableDef(const QString &table) const
{
    return impl(d).table(table) != nullptr;
}

void Database::appendTableDef(const TableDef &def)
{
    auto &x = impl(d);
    x.ensureWritable();
    validateName(def.name, "table");
    if (x.table(def.name))
        fail(err::TableExists, QStringLiteral("Table '%1' already exists.").arg(def.name));
    if (def.fields.isEmpty())
        fail(err::NoFields, QStringLiteral("No field defined: cannot append table '%1'.").arg(def.name));
    QList<Field> fields;
    QSet<QString> seen;
    for (const Field &given : def.fields) {
        Field f = normalisedField(given);
        if (seen.contains(nameKey(f.name)))
            fail(err::DuplicateFieldName, QStringLiteral("Field '%1' is defined more than once.").arg(f.name));
        seen.insert(nameKey(f.name));
        fields << f;
    }

    Change change(x);
    // What the description still holds of a table dropped by plain SQL.
    const QString staleKey = nameKey(def.name);
    for (const char *meta : {"pxdb_fields", "pxdb_indexes", "pxdb_properties"})
        run(x.db, QStringLiteral("DELETE FROM %1 WHERE table_key = ?").arg(QLatin1String(meta)), {staleKey});
    run(x.db, QStringLiteral("DELETE FROM pxdb_tables WHERE name_key = ?"), {staleKey});
    QStringList columns;
    for (const Field &f : fields)
        columns << columnDefinition(f, x.collation);
    exec(x.db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(def.name), columns.join(QStringLiteral(", "))));
    const QString tableKey = nameKey(def.name);
    run(x.db, QStringLiteral("INSERT INTO pxdb_tables(name, name_key) VALUES(?, ?)"), {def.name, tableKey});
    Stmt insertField(x.db, QStringLiteral("INSERT INTO pxdb_fields VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields.at(i);
        insertField.bindAll({tableKey, i, f.name, nameKey(f.name), int(f.type), f.size, f.required, f.allowZeroLength});
        insertField.step();
        insertField.reset();
    }
    x.forgetSchema();
    for (const Field &f : fields)
        for (const Property &p : f.properties)
            appendProperty(def.name, f.name, p);
    for (const Index &index : def.indexes)
        appendIndex(def.name, index);
    change.commit();
}

void Database::deleteTableDef(const QString &table)
{
    auto &x = impl(d);
    x.ensureWritable();
    auto info = x.requireTable(table, err::ItemNotFound);
    const QString key = nameKey(info->name);
    for (const Relation &r : relations())
        if (nameKey(r.table) == key || nameKey(r.foreignTable) == key)
            fail(err::InRelationship,
                 QStringLiteral("Cannot delete table '%1': it is part of relation '%2'.").arg(info->name, r.name));
    Change change(x);
    exec(x.db, QStringLiteral("DROP TABLE %1").arg(quoted(info->name)));
    for (const char *meta : {"pxdb_fields", "pxdb_indexes", "pxdb_properties"})
        run(x.db, QStringLiteral("DELETE FROM %1 WHERE table_key = ?").arg(QLatin1String(meta)), {key});
    run(x.db, QStringLiteral("DELETE FROM pxdb_tables WHERE name_key = ?"), {key});
    x.forgetSchema();
    change.commit();
}

void Database::appendField(const QString &table, const Field &given)
{
    auto &x = impl(d);
    x.ensureWritable();
    auto info = x.requireTable(table, err::TableNotFound);
    const Field f = normalisedField(given);
    if (info->fieldByKey.contains(nameKey(f.name)))
        fail(err::DuplicateFieldName, QStringLiteral("Field '%1' already exists in table '%2'.").arg(f.name, info->name));
    if (f.required && query1(x.db, QStringLiteral("SELECT EXISTS(SELECT 1 FROM %1)").arg(quoted(info->name))).toBool())
        fail(3314, QStringLiteral("The required field '%1' cannot be added to table '%2', which holds rows.")
                       .arg(f.name, info->name));
    Change change(x);
    QString column = columnDefinition(f, x.collation);
    exec(x.db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(info->name), column));
    run(x.db, QStringLiteral("INSERT INTO pxdb_fields VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
        {nameKey(info->name), int(info->fields.size()), f.name, nameKey(f.name), int(f.type), f.size, f.required,
         f.allowZeroLength});
    x.forgetSchema();
    for (const Property &p : f.properties)
        appendProperty(info->name, f.name, p);
    change.commit();
}

// --- indexes

void Database::appendIndex(const QString &table, const Index &index)
{
    auto &x = impl(d);
    x.ensureWritable();
    auto info = x.requireTable(table, err::TableNotFound);
    validateName(index.name, "index");
    for (const Index &existing : info->indexes)
        if (nameKey(existing.name) == nameKey(index.name))
            fail(err::IndexExists, QStringLiteral("Index '%1' already exists on table '%2'.").arg(index.name, info->name));
    if (index.fields.isEmpty())
        fail(err::NoFields, QStringLiteral("No field defined: cannot append index '%1'.").arg(index.name));
    QStringList stored;
    QStringList columns;
    for (const QString &name : index.fields) {
        const auto it = info->fieldByKey.constFind(nameKey(name));
        if (it == info->fieldByKey.constEnd())
            fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1' of table '%2'.")
                                        .arg(name, info->name));
        const QString field = info->fields.at(*it).name;
        if (stored.contains(field))
            fail(err::DuplicateFieldName, QStringLiteral("Field '%1' appears twice in index '%2'.").arg(field, index.name));
        stored << field;
        columns << quoted(field);
    }
    const bool unique = index.unique || index.primary;
    const QString sqlName = sqlIndexName(info->name, index.name);
    Change change(x);
    // An index missing from the file, or not as described, is made again from scratch.
    run(x.db, QStringLiteral("DELETE FROM pxdb_indexes WHERE table_key = ? AND name_key = ?"),
        {nameKey(info->name), nameKey(index.name)});
    exec(x.db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(sqlName)));
    try {
        exec(x.db, QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                       .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quoted(sqlName), quoted(info->name),
                            columns.join(QStringLiteral(", "))));
    } catch (const Error &e) {
        if (e.number() == err::Duplicate)
            fail(err::Duplicate, QStringLiteral("Index '%1' cannot be unique: table '%2' holds duplicate keys.")
                                     .arg(index.name, info->name));
        throw;
    }
    run(x.db, QStringLiteral("INSERT INTO pxdb_indexes VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {nameKey(info->name), index.name, nameKey(index.name), stored.join(kListSeparator), unique, index.primary,
         sqlName});
    x.forgetSchema();
    change.commit();
}

bool Database::hasIndex(const QString &table, const QString &index) const
{
    auto info = impl(d).table(table);
    if (!info)
        return false;
    for (const Index &i : info->indexes)
        if (nameKey(i.name) == nameKey(index))
            return true;
    return false;
}

// --- relations

QList<Relation> Database::relations() const
{
    auto &x = impl(d);
    QList<Relation> result;
    Stmt s(x.db, QStringLiteral("SELECT name, table_name, foreign_table, attributes, fields, foreign_fields "
                                "FROM pxdb_relations ORDER BY rowid"));
    while (s.step()) {
        Relation r(s.columnText(0), s.columnText(1), s.columnText(2), int(s.columnInt(3)));
        const QStringList fields = s.columnText(4).split(kListSeparator);
        const QStringList foreign = s.columnText(5).split(kListSeparator);
        for (int i = 0; i < fields.size(); ++i)
            r.appendField(fields.at(i), foreign.value(i));
        result << r;
    }
    return result;
}

Relation Database::relation(const QString &name) const
{
    for (const Relation &r : relations())
        if (nameKey(r.name) == nameKey(name))
            return r;
    fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: relation '%1'.").arg(name));
}

bool Database::hasRelation(const QString &name) const
{
    auto &x = impl(d);
    return query1(x.db, QStringLiteral("SELECT 1 FROM pxdb_relations WHERE name_key = ?"), {nameKey(name)}).isValid();
}

namespace {

// "a"."x" = b."y" AND ... for every pair.
QString joinCondition(const QStringList &left, const QString &leftPrefix, const QStringList &right,
                      const QString &rightPrefix)
{
    QStringList parts;
    for (int i = 0; i < left.size(); ++i)
        parts << QStringLiteral("%1%2 = %3%4").arg(leftPrefix, quoted(left.at(i)), rightPrefix, quoted(right.at(i)));
    return parts.join(QStringLiteral(" AND "));
}

QString allNotNull(const QStringList &fields, const QString &prefix)
{
    QStringList parts;
    for (const QString &f : fields)
        parts << QStringLiteral("%1%2 IS NOT NULL").arg(prefix, quoted(f));
    return parts.join(QStringLiteral(" AND "));
}

// Triggers that hold every write path to the relation.
QStringList relationTriggers(const Relation &r, const QStringList &pf, const QStringList &ff,
                             const QList<DataType> &types, const QString &collation)
{
    const QString P = quoted(r.table);
    const QString F = quoted(r.foreignTable);
    const QString needParent = sqlString(QStringLiteral("pxdb:3201:%1:%2").arg(r.name, r.table));
    const QString hasChildren = sqlString(QStringLiteral("pxdb:3200:%1:%2").arg(r.name, r.foreignTable));
    QStringList sql;
    if (r.attributes & rel::DontEnforce)
        return sql;

    const QString parentOf = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %2)")
                                 .arg(P, joinCondition(pf, QString(), ff, QStringLiteral("NEW.")));
    const QString foreignCols = [&] {
        QStringList q;
        for (const QString &f : ff)
            q << quoted(f);
        return q.join(QStringLiteral(", "));
    }();
    sql << QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 AND %4 BEGIN SELECT RAISE(ABORT, %5); END")
               .arg(quoted(triggerName(r.name, "ci")), F, allNotNull(ff, QStringLiteral("NEW.")), parentOf, needParent);
    sql << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 AND %5 BEGIN SELECT RAISE(ABORT, %6); END")
               .arg(quoted(triggerName(r.name, "cu")), foreignCols, F, allNotNull(ff, QStringLiteral("NEW.")), parentOf,
                    needParent);

    // A parent row stands for its key only while no other row holds the same key.
    const QString children = QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2)")
                                 .arg(F, joinCondition(ff, QString(), pf, QStringLiteral("OLD.")));
    const QString noOtherParent = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %2 AND rowid <> OLD.rowid)")
                                      .arg(P, joinCondition(pf, QString(), pf, QStringLiteral("OLD.")));
    QStringList changedParts;
    for (int i = 0; i < pf.size(); ++i) {
        const QString c = quoted(pf.at(i));
        changedParts << (isTextType(types.at(i))
                             ? QStringLiteral("NEW.%1 IS NOT OLD.%1 COLLATE %2").arg(c, quoted(collation))
                             : QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(c));
    }
    const QString keyChanged = QLatin1Char('(') + changedParts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    const QString primaryCols = [&] {
        QStringList q;
        for (const QString &f : pf)
            q << quoted(f);
        return q.join(QStringLiteral(", "));
    }();

    if (r.attributes & rel::DeleteCascade) {
        sql << QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 WHEN %3 BEGIN DELETE FROM %4 WHERE %5; END")
                   .arg(quoted(triggerName(r.name, "pd")), P,
                        QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE %2)")
                            .arg(P, joinCondition(pf, QString(), pf, QStringLiteral("OLD."))),
                        F, joinCondition(ff, QString(), pf, QStringLiteral("OLD.")));
    } else {
        sql << QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 WHEN %3 AND %4 BEGIN SELECT RAISE(ABORT, %5); END")
                   .arg(quoted(triggerName(r.name, "pd")), P, children, noOtherParent, hasChildren);
    }
    if (r.attributes & rel::UpdateCascade) {
        QStringList sets;
        for (int i = 0; i < ff.size(); ++i)
            sets << QStringLiteral("%1 = NEW.%2").arg(quoted(ff.at(i)), quoted(pf.at(i)));
        sql << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 AND NOT EXISTS (SELECT 1 FROM %3 WHERE %5) "
                              "BEGIN UPDATE %6 SET %7 WHERE %8; END")
                   .arg(quoted(triggerName(r.name, "pu")), primaryCols, P, keyChanged,
                        joinCondition(pf, QString(), pf, QStringLiteral("OLD.")), F, sets.join(QStringLiteral(", ")),
                        joinCondition(ff, QString(), pf, QStringLiteral("OLD.")));
    } else {
        sql << QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 AND %5 AND %6 "
                              "BEGIN SELECT RAISE(ABORT, %7); END")
                   .arg(quoted(triggerName(r.name, "pu")), primaryCols, P, keyChanged, children, noOtherParent,
                        hasChildren);
    }
    return sql;
}

} // namespace

void Database::appendRelation(const Relation &relation)
{
    auto &x = impl(d);
    x.ensureWritable();
    validateName(relation.name, "relation");
    if (hasRelation(relation.name))
        fail(err::RelationExists, QStringLiteral("Cannot append: relation '%1' already exists.").arg(relation.name));
    auto primary = x.requireTable(relation.table, err::TableNotFound);
    auto foreign = x.requireTable(relation.foreignTable, err::TableNotFound);
    if (relation.fields.isEmpty())
        fail(err::RelationNoFields, QStringLiteral("Cannot append relation '%1' without fields.").arg(relation.name));
    QStringList pf, ff;
    QList<DataType> types;
    for (const RelationField &pair : relation.fields) {
        const auto p = primary->fieldByKey.constFind(nameKey(pair.name));
        const auto f = foreign->fieldByKey.constFind(nameKey(pair.foreignName));
        if (p == primary->fieldByKey.constEnd())
            fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1' of table '%2'.")
                                        .arg(pair.name, primary->name));
        if (f == foreign->fieldByKey.constEnd())
            fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1' of table '%2'.")
                                        .arg(pair.foreignName, foreign->name));
        const Field &pField = primary->fields.at(*p);
        const Field &fField = foreign->fields.at(*f);
        const bool textBoth = isTextType(pField.type) && isTextType(fField.type);
        if (pField.type != fField.type && !textBoth)
            fail(err::RelationFieldMismatch, QStringLiteral("Relation '%1': fields '%2' and '%3' have different types.")
                                                 .arg(relation.name, pField.name, fField.name));
        pf << pField.name;
        ff << fField.name;
        types << pField.type;
    }
    Relation stored(relation.name, primary->name, foreign->name, relation.attributes);
    for (int i = 0; i < pf.size(); ++i)
        stored.appendField(pf.at(i), ff.at(i));

    if (!(relation.attributes & rel::DontEnforce)) {
        const bool orphans =
            query1(x.db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 AS c WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 WHERE %4))")
                             .arg(quoted(foreign->name), allNotNull(ff, QStringLiteral("c.")), quoted(primary->name),
                                  joinCondition(pf, QString(), ff, QStringLiteral("c."))))
                .toBool();
        if (orphans)
            fail(err::ParentRequired, QStringLiteral("Relation '%1' cannot be made: table '%2' holds rows without a "
                                                     "related row in table '%3'.")
                                          .arg(relation.name, foreign->name, primary->name));
    }
    Change change(x);
    for (const QString &sql : relationTriggers(stored, pf, ff, types, x.collation))
        exec(x.db, sql);
    run(x.db, QStringLiteral("INSERT INTO pxdb_relations VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {stored.name, nameKey(stored.name), stored.table, stored.foreignTable, stored.attributes, pf.join(kListSeparator),
         ff.join(kListSeparator)});
    change.commit();
}

void Database::deleteRelation(const QString &name)
{
    auto &x = impl(d);
    x.ensureWritable();
    const Relation r = relation(name);
    Change change(x);
    for (const char *kind : {"ci", "cu", "pd", "pu"})
        exec(x.db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(triggerName(r.name, kind))));
    run(x.db, QStringLiteral("DELETE FROM pxdb_relations WHERE name_key = ?"), {nameKey(r.name)});
    change.commit();
}

// --- properties

namespace {
std::pair<QString, QString> fieldKeys(detail::DatabaseImpl &x, const QString &table, const QString &field)
{
    auto info = x.requireTable(table, err::TableNotFound);
    if (!info->fieldByKey.contains(nameKey(field)))
        fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1' of table '%2'.")
                                    .arg(field, info->name));
    return {nameKey(info->name), nameKey(field)};
}

QVariant propertyStorage(const Property &p)
{
    return internal::toStorage(p.type, p.value, 0, p.name);
}
} // namespace

QList<Property> Database::properties(const QString &table, const QString &field) const
{
    auto &x = impl(d);
    const auto [tableKey, fieldKey] = fieldKeys(x, table, field);
    QList<Property> result;
    Stmt s(x.db, QStringLiteral("SELECT name, type, value, ddl FROM pxdb_properties WHERE table_key = ? AND field_key = ? "
                                "ORDER BY rowid"));
    s.bindAll({tableKey, fieldKey});
    while (s.step()) {
        const DataType type = DataType(s.columnInt(1));
        result.append({s.columnText(0), type, fromStorage(type, s.column(2)), s.columnInt(3) != 0});
    }
    return result;
}

Property Database::property(const QString &table, const QString &field, const QString &name) const
{
    for (const Property &p : properties(table, field))
        if (nameKey(p.name) == nameKey(name))
            return p;
    fail(err::PropertyNotFound, QStringLiteral("Property '%1' not found on field '%2'.").arg(name, field));
}

void Database::appendProperty(const QString &table, const QString &field, const Property &property)
{
    auto &x = impl(d);
    x.ensureWritable();
    const auto [tableKey, fieldKey] = fieldKeys(x, table, field);
    validateName(property.name, "property");
    const QVariant value = propertyStorage(property);
    if (query1(x.db, QStringLiteral("SELECT 1 FROM pxdb_properties WHERE table_key = ? AND field_key = ? AND name_key = ?"),
               {tableKey, fieldKey, nameKey(property.name)})
            .isValid())
        fail(err::ObjectExists, QStringLiteral("Property '%1' already exists on field '%2'.").arg(property.name, field));
    run(x.db, QStringLiteral("INSERT INTO pxdb_properties VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {tableKey, fieldKey, property.name, nameKey(property.name), int(property.type), value, property.ddl});
    x.changed();
}

// --- data

Recordset Database::openTable(const QString &table)
{
    impl(d);
    return Recordset(detail::makeTableCursor(d, table));
}

Recordset Database::openRecordset(const QString &sql, const QVariantList &params, RecordsetType type)
{
    impl(d);
    if (type == RecordsetType::ForwardOnly)
        return Recordset(detail::makeForwardOnly(d, sql, params));
    if (type != RecordsetType::Snapshot)
        fail(err::InvalidOperation, QStringLiteral("Invalid operation: an SQL recordset is a snapshot or forward-only."));
    return Recordset(detail::makeSnapshot(d, sql, params));
}

namespace {
// Whether a statement can only read or change rows: anything else (CREATE, DROP, ALTER,
// ROLLBACK, a leading comment, ...) may have changed the schema this connection sees.
bool touchesRowsOnly(const QString &sql)
{
    const QStringView text = QStringView(sql).trimmed();
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isLetter())
        ++end;
    const QStringView word = text.left(end);
    for (const char *dml : {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE"})
        if (word.compare(QLatin1String(dml), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

qint64 Database::execute(const QString &sql, const QVariantList &params)
{
    auto &x = impl(d);
    StmtLease s = x.statement(sql);
    s->bindAll(params);
    const bool writes = !sqlite3_stmt_readonly(s->get());
    if (writes && x.readOnly)
        fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    auto settle = [&] {
        if (writes)
            x.changed();
        if (!touchesRowsOnly(sql))
            x.forgetSchema();
    };
    try {
        while (s->step()) {
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    return writes ? sqlite3_changes64(x.db) : 0;
}

// --- transactions

void Database::beginTrans()
{
    auto &x = impl(d);
    if (x.depth == 0)
        exec(x.db, x.readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(x.db, QStringLiteral("SAVEPOINT pxdb_trans%1").arg(x.depth));
    ++x.depth;
}

void Database::commitTrans()
{
    auto &x = impl(d);
    if (x.depth == 0)
        fail(err::NotInTransaction, QStringLiteral("Commit without a transaction begun."));
    if (x.depth == 1)
        exec(x.db, QStringLiteral("COMMIT"));
    else
        exec(x.db, QStringLiteral("RELEASE pxdb_trans%1").arg(x.depth - 1));
    --x.depth;
    x.changed();
}

void Database::rollback()
{
    auto &x = impl(d);
    if (x.depth == 0)
        fail(err::NotInTransaction, QStringLiteral("Rollback without a transaction begun."));
    x.changed();
    if (x.depth == 1)
        exec(x.db, QStringLiteral("ROLLBACK"));
    else
        exec(x.db, QStringLiteral("ROLLBACK TO pxdb_trans%1; RELEASE pxdb_trans%1").arg(x.depth - 1));
    --x.depth;
    x.forgetSchema();
}

int Database::transactionDepth() const
{
    return impl(d).depth;
}

} // namespace dao
