#include "platform/db/dao_internal.h"
#include "platform/files/open_here.h"
#include "platform/files/owned_removal.h"
#include "platform/steps/write_steps.h"
#include "platform/text/collation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The engine's compaction: a copy proven whole before it takes the place of the file.

namespace dao {

using namespace internal;

namespace {

[[noreturn]] void fail(int number, const QString &text)
{
    throw Error(number, text);
}

std::function<void(const QString &)> &compactionPause()
{
    static auto *pause = new std::function<void(const QString &)>;
    return *pause;
}

// --- proving a compacted copy whole

// One column value as SQLite orders and stores it; numbers that are whole compare and hash
// as integers, so a REAL stored as an integer still meets its table value.
struct KeyValue {
    int kind = 0; // 0 null, 1 number, 2 text, 3 blob
    bool whole = false;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;

    void read(sqlite3_stmt *s, int column)
    {
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_NULL:
            kind = 0;
            break;
        case SQLITE_INTEGER:
            kind = 1;
            whole = true;
            integer = sqlite3_column_int64(s, column);
            real = double(integer);
            break;
        case SQLITE_FLOAT:
            kind = 1;
            real = sqlite3_column_double(s, column);
            whole = real >= -9.2e18 && real <= 9.2e18 && real == double(qint64(real));
            integer = whole ? qint64(real) : 0;
            break;
        default: {
            kind = sqlite3_column_type(s, column) == SQLITE_TEXT ? 2 : 3;
            const auto *p = static_cast<const char *>(kind == 2 ? static_cast<const void *>(sqlite3_column_text(s, column))
                                                                : sqlite3_column_blob(s, column));
            bytes.assign(p ? p : "", size_t(sqlite3_column_bytes(s, column)));
            break;
        }
        }
    }

    // The value alone; a row's columns shared by several indexes are digested once.
    quint64 digest() const
    {
        quint64 h = 0;
        auto step = [&h](quint64 v) {
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            h *= 0xff51afd7ed558ccdULL;
        };
        step(quint64(kind));
        if (kind == 1) {
            quint64 bits = 0;
            if (whole)
                bits = quint64(integer);
            else
                std::memcpy(&bits, &real, sizeof bits);
            step(whole ? 1 : 2);
            step(bits);
        } else if (kind >= 2) {
            step(std::hash<std::string_view>()(bytes));
        }
        return h;
    }
};

// Order-dependent: an entry (a, b) differs from (b, a).
quint64 combine(quint64 h, quint64 digest)
{
    h ^= digest + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
}

quint64 finalMix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

struct IndexColumn {
    QString name;
    bool descending = false;
    QString collation; // empty: binary
};

// Collators by collation name, for one thread: a collator is never shared between threads.
using Collators = std::map<QString, std::unique_ptr<platform::text::Collator>>;

const platform::text::Collator *collatorFor(Collators &collators, const QString &collation)
{
    auto &c = collators[collation];
    if (!c)
        c = std::make_unique<platform::text::Collator>(collation.mid(3));
    return c->isValid() ? c.get() : nullptr;
}

// Negative, 0 or positive as the index orders a and b (collator none: binary).
int compareKeys(const KeyValue &a, const KeyValue &b, bool descending, const platform::text::Collator *collator)
{
    int c = 0;
    if (a.kind != b.kind)
        c = a.kind < b.kind ? -1 : 1;
    else if (a.kind == 1)
        c = a.whole && b.whole ? (a.integer < b.integer ? -1 : a.integer > b.integer)
                               : (a.real < b.real ? -1 : a.real > b.real);
    else if (a.kind == 2 && collator)
        c = collator->compareUtf8(a.bytes.data(), int(a.bytes.size()), b.bytes.data(), int(b.bytes.size()));
    else if (a.kind >= 2)
        c = a.bytes.compare(b.bytes);
    return descending ? -c : c;
}

struct IndexShape {
    QString name;
    QString table;
    bool unique = false;
    QList<IndexColumn> columns;
};

QString keyList(const IndexShape &index)
{
    QStringList names;
    for (const IndexColumn &c : index.columns)
        names << quoted(c.name);
    return names.join(QLatin1Char(','));
}

// Per index of one table: the sum of the hashes of its columns and rowid over the table's rows.
struct TableSums {
    std::vector<quint64> sums;
    qint64 rows = 0;
};

TableSums tableSums(sqlite3 *db, const QString &table, const QList<const IndexShape *> &indexes)
{
    QStringList columns;
    std::vector<std::vector<int>> positions; // per index, its columns' places in the row
    for (const IndexShape *index : indexes) {
        std::vector<int> at;
        for (const IndexColumn &c : index->columns) {
            qsizetype i = columns.indexOf(quoted(c.name));
            if (i < 0) {
                i = columns.size();
                columns << quoted(c.name);
            }
            at.push_back(int(i));
        }
        positions.push_back(std::move(at));
    }
    Stmt s(db, QStringLiteral("SELECT %1, rowid FROM %2 NOT INDEXED").arg(columns.join(QLatin1Char(',')), quoted(table)));
    const int rowidAt = int(columns.size());
    KeyValue value;
    std::vector<quint64> digests(size_t(rowidAt) + 1);
    TableSums out;
    out.sums.assign(indexes.size(), 0);
    while (s.step()) {
        for (int c = 0; c <= rowidAt; ++c) {
            value.read(s.get(), c);
            digests[size_t(c)] = value.digest();
        }
        for (size_t i = 0; i < positions.size(); ++i) {
            quint64 h = 0;
            for (int at : positions[i])
                h = combine(h, digests[size_t(at)]);
            out.sums[i] += finalMix(combine(h, digests[size_t(rowidAt)]));
        }
        ++out.rows;
    }
    return out;
}

// What one read of an index in its own order found: its hash sum and count (to meet its
// table's), or the fault in its order or uniqueness.
struct IndexRead {
    quint64 sum = 0;
    qint64 entries = 0;
    QString fault;
};

// Entries in order, no two equal keys in a unique index (a key holding Null is never equal).
IndexRead readIndex(sqlite3 *db, const IndexShape &index, Collators &collators)
{
    // A covering scan of the index forced by name: its b-tree's own order, never a sort.
    Stmt s(db, QStringLiteral("SELECT %1, rowid FROM %2 INDEXED BY %3")
                   .arg(keyList(index), quoted(index.table), quoted(index.name)));
    const int keys = int(index.columns.size());
    std::vector<const platform::text::Collator *> collatorOf;
    for (const IndexColumn &c : index.columns)
        collatorOf.push_back(c.collation.isEmpty() ? nullptr : collatorFor(collators, c.collation));
    std::vector<KeyValue> previous(size_t(keys) + 1), current(size_t(keys) + 1);
    IndexRead out;
    while (s.step()) {
        quint64 h = 0;
        for (int c = 0; c <= keys; ++c) {
            current[size_t(c)].read(s.get(), c);
            h = combine(h, current[size_t(c)].digest());
        }
        out.sum += finalMix(h);
        if (out.entries > 0) {
            int order = 0;
            bool holdsNull = false;
            for (int c = 0; c < keys && order == 0; ++c) {
                order = compareKeys(previous[size_t(c)], current[size_t(c)], index.columns.at(c).descending,
                                    collatorOf[size_t(c)]);
                holdsNull = holdsNull || current[size_t(c)].kind == 0;
            }
            if (order == 0 && index.unique && !holdsNull) {
                out.fault = QStringLiteral("non-unique entry in index %1").arg(index.name);
                return out;
            }
            if (order == 0)
                order = previous[size_t(keys)].integer < current[size_t(keys)].integer ? -1 : 1;
            if (order > 0) {
                out.fault = QStringLiteral("index %1 is out of order").arg(index.name);
                return out;
            }
        }
        std::swap(previous, current);
        ++out.entries;
    }
    return out;
}

// The shape of a plain index of a rowid table on columns of a text collation we can compare;
// nothing for any other (the engine's own check takes those).
std::optional<IndexShape> plainIndexShape(sqlite3 *db, const QString &name, const QString &table, Collators &collators)
{
    IndexShape shape;
    shape.name = name;
    shape.table = table;
    Stmt list(db, QStringLiteral("SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"));
    list.bindAll({table, name});
    if (!list.step() || list.columnInt(1) != 0)
        return std::nullopt;
    shape.unique = list.columnInt(0) != 0;
    Stmt info(db, QStringLiteral("SELECT cid, name, \"desc\", coll, \"key\" FROM pragma_index_xinfo(?) ORDER BY seqno"));
    info.bind(1, name);
    bool rowid = false;
    while (info.step()) {
        const qint64 cid = info.columnInt(0);
        if (info.columnInt(4) == 0) {
            if (cid != -1 || rowid)
                return std::nullopt; // a table without rowid, or more than the rowid after the key
            rowid = true;
            continue;
        }
        if (cid < 0 || rowid)
            return std::nullopt; // an expression
        IndexColumn column;
        column.name = info.columnText(1);
        column.descending = info.columnInt(2) != 0;
        const QString collation = info.columnText(3);
        if (collation.startsWith(QLatin1String("px_"))) {
            if (!collatorFor(collators, collation))
                return std::nullopt;
            column.collation = collation;
        } else if (collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        shape.columns.append(column);
    }
    if (!rowid || shape.columns.isEmpty())
        return std::nullopt;
    return shape;
}

QString engineCheck(sqlite3 *db, const QString &pragma)
{
    Stmt s(db, pragma);
    QStringList lines;
    while (s.step())
        lines << s.columnText(0);
    const QString all = lines.join(QLatin1Char('\n'));
    return all == QLatin1String("ok") ? QString() : all;
}

// One independent read of the copy: an engine check, one table's sums or one index's read.
struct ProofPart {
    QString pragma;
    QString table;
    QList<const IndexShape *> indexes; // whose sums the table read gives
    const IndexShape *index = nullptr;
    size_t tablePart = 0; // an index read: the part holding its table's sums
    bool done = false;
    QString fault;
    TableSums sums;
    IndexRead read;
};

void runPart(sqlite3 *db, ProofPart &part, Collators &collators) noexcept
{
    try {
        if (!part.pragma.isEmpty()) {
            part.fault = engineCheck(db, part.pragma);
        } else if (part.index) {
            part.read = readIndex(db, *part.index, collators);
            part.fault = part.read.fault;
        } else {
            part.sums = tableSums(db, part.table, part.indexes);
        }
    } catch (const Error &e) {
        part.fault = e.text();
    } catch (const std::exception &e) {
        part.fault = QString::fromLocal8Bit(e.what());
    } catch (...) {
        part.fault = QStringLiteral("the check stopped");
    }
    part.done = true;
}

// A connection for parts of the proof. Not a read-only one: its quick_check would skip the
// CHECK rules. Nothing may write through it either.
sqlite3 *openProofConnection(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
        closeQuietly(db);
        return nullptr;
    }
    registerFunctions(db);
    return db;
}

// The parts read a file nobody else can reach yet: a few threads read it, each on a connection
// of its own. Parts start in their order; after a fault no further part starts.
void runParts(const QString &path, std::vector<ProofPart> &parts)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const QByteArray name = path.toUtf8();
    auto work = [&] {
        sqlite3 *db = openProofConnection(name);
        if (!db)
            return;
        Collators collators;
        while (!failed) {
            const size_t i = next++;
            if (i >= parts.size())
                break;
            runPart(db, parts[i], collators);
            if (!parts[i].fault.isEmpty())
                failed = true;
        }
        closeQuietly(db);
    };
    const size_t workers = std::min<size_t>({parts.size(), std::max(1u, std::thread::hardware_concurrency()), 4});
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer threads, same parts
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
}

// What the engine's full check finds wrong with the file at path (open as db), or nothing.
// The same proof, but the full check looks every row up in each of its indexes, a dozen
// collated comparisons a row: here each index is read once in its own order against a hash
// of its table's rows.
QString wholeFileFault(sqlite3 *db, const QString &path)
{
    if (query1(db, QStringLiteral("PRAGMA encoding")).toString() != QLatin1String("UTF-8"))
        return engineCheck(db, QStringLiteral("PRAGMA integrity_check"));
    Collators collators;
    QList<IndexShape> ours;
    QSet<QString> engineTables;
    {
        Stmt indexes(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY rowid"));
        while (indexes.step()) {
            const QString table = indexes.columnText(1);
            if (std::optional<IndexShape> shape = plainIndexShape(db, indexes.columnText(0), table, collators))
                ours.append(*shape);
            else
                engineTables.insert(table);
        }
    }
    std::vector<ProofPart> parts;
    // Pages, cells, free list, Null and CHECK rules of every row: the longest part, so first.
    parts.emplace_back().pragma = QStringLiteral("PRAGMA quick_check");
    for (const QString &table : std::as_const(engineTables))
        parts.emplace_back().pragma = QStringLiteral("PRAGMA integrity_check(%1)").arg(quoted(table));
    QMap<QString, QList<const IndexShape *>> byTable;
    for (const IndexShape &index : std::as_const(ours))
        byTable[index.table].append(&index);
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        const size_t tablePart = parts.size();
        ProofPart &sums = parts.emplace_back();
        sums.table = it.key();
        sums.indexes = it.value();
        for (const IndexShape *index : it.value()) {
            ProofPart &read = parts.emplace_back();
            read.index = index;
            read.tablePart = tablePart;
        }
    }
    runParts(path, parts);
    for (const ProofPart &part : parts) {
        if (!part.done)
            return QStringLiteral("the check did not finish");
        if (!part.fault.isEmpty())
            return part.fault;
        if (!part.index)
            continue;
        const ProofPart &table = parts[part.tablePart];
        const qsizetype at = table.indexes.indexOf(part.index);
        if (part.read.entries != table.sums.rows || part.read.sum != table.sums.sums[size_t(at)])
            return QStringLiteral("index %1 does not match table %2").arg(part.index->name, part.index->table);
    }
    return QString();
}

// --- telling a full disk

// Whether a write of this thread through the compaction's connections failed for want of room
// since it was last cleared: the disk or the user's quota full, or a file grown to the size
// limit of the process. The engine tells only the first apart by itself (SQLITE_FULL); the
// others it reports as any failed write.
thread_local bool outOfRoom = false;

bool isWantOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// A file system of the engine's default, passing everything through and noting, after a failed
// write, truncation, sync or growth of the shared memory, whether it failed for want of room.
sqlite3_vfs *underlyingVfs = nullptr;

struct RoomFile {
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<RoomFile *>(f)->real;
}

// rc of a call on real; callErrno, errno right after it (cleared before it).
int noted(sqlite3_file *real, int rc, int callErrno)
{
    if (rc == SQLITE_OK)
        return rc;
    // The engine keeps the system's error of the file's last failed call.
    int last = 0;
    if (real->pMethods->xFileControl(real, SQLITE_FCNTL_LAST_ERRNO, &last) != SQLITE_OK)
        last = 0;
    if ((rc & 0xff) == SQLITE_FULL || isWantOfRoom(last) || isWantOfRoom(callErrno))
        outOfRoom = true;
    return rc;
}

int roomClose(sqlite3_file *f)
{
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    f->pMethods = nullptr;
    return rc;
}
int roomRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int roomWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    errno = 0;
    const int rc = realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
    return noted(realOf(f), rc, errno);
}
int roomTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    errno = 0;
    const int rc = realOf(f)->pMethods->xTruncate(realOf(f), size);
    return noted(realOf(f), rc, errno);
}
int roomSync(sqlite3_file *f, int flags)
{
    errno = 0;
    const int rc = realOf(f)->pMethods->xSync(realOf(f), flags);
    return noted(realOf(f), rc, errno);
}
int roomFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int roomLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int roomUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int roomCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int roomFileControl(sqlite3_file *f, int op, void *argument)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, argument);
}
int roomSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int roomDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int roomShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **at)
{
    errno = 0;
    const int rc = realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, at);
    return noted(realOf(f), rc, errno);
}
int roomShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void roomShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int roomShmUnmap(sqlite3_file *f, int remove)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), remove);
}
int roomFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **at)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, at);
}
int roomUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *at)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, at);
}

// The methods of the version the real file has: the engine calls none beyond it.
const sqlite3_io_methods *roomMethods(int version)
{
    static const auto table = [](int v) {
        return sqlite3_io_methods{v, roomClose, roomRead, roomWrite, roomTruncate, roomSync, roomFileSize,
                                  roomLock, roomUnlock, roomCheckReservedLock, roomFileControl, roomSectorSize,
                                  roomDeviceCharacteristics, roomShmMap, roomShmLock, roomShmBarrier, roomShmUnmap,
                                  roomFetch, roomUnfetch};
    };
    static const sqlite3_io_methods methods[] = {table(1), table(2), table(3)};
    return &methods[std::clamp(version, 1, 3) - 1];
}

int roomOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<RoomFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->real->pMethods = nullptr;
    errno = 0;
    const int rc = underlyingVfs->xOpen(underlyingVfs, name, f->real, flags, outFlags);
    // A journal or log that cannot be made: the folder may have no room for one more file.
    if (rc != SQLITE_OK && isWantOfRoom(errno))
        outOfRoom = true;
    f->base.pMethods = f->real->pMethods ? roomMethods(f->real->pMethods->iVersion) : nullptr;
    return rc;
}

// The name of that file system, registered on first use over the default one of that moment.
const char *roomVfs()
{
    static sqlite3_vfs vfs;
    static std::once_flag once;
    std::call_once(once, [] {
        underlyingVfs = sqlite3_vfs_find(nullptr);
        vfs = *underlyingVfs;
        vfs.pNext = nullptr;
        vfs.zName = "platorix-room";
        vfs.szOsFile = int(sizeof(RoomFile)) + underlyingVfs->szOsFile;
        vfs.xOpen = roomOpen;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

// Copies the file of the connection source, whose exclusive use the caller holds, into target:
// an empty file made for this compaction, whose content is then written back into the source.
// The copy is only read, never put in place.
void compactLocked(detail::DatabaseImpl &source, const QString &targetAbs)
{
    removeSideFiles(targetAbs);
    try {
        outOfRoom = false;
        // The engine's default page cache (2 MB): with the 16 MB of our connections the
        // copy was written markedly slower.
        exec(source.db, QStringLiteral("PRAGMA cache_size=-2000"));
        run(source.db, QStringLiteral("VACUUM INTO ?"), {targetAbs});
    } catch (const Error &e) {
        const bool full = e.number() == err::DiskFull || outOfRoom;
        QFile::remove(targetAbs);
        removeSideFiles(targetAbs);
        if (full)
            fail(err::DiskFull, QStringLiteral("Not enough space on disk for '%1'.").arg(targetAbs));
        throw;
    } catch (...) {
        QFile::remove(targetAbs);
        removeSideFiles(targetAbs);
        throw;
    }
    if (compactionPause())
        compactionPause()(targetAbs);
    sqlite3 *db = nullptr;
    try {
        int rc = sqlite3_open_v2(targetAbs.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, roomVfs());
        if (rc != SQLITE_OK)
            throwSqlite(db, rc);
        registerFunctions(db); // the check compares index keys by the file's collation
        // The copy becomes the only catalogue a user has: prove it whole first.
        const QString fault = wholeFileFault(db, targetAbs);
        if (!fault.isEmpty())
            fail(err::Generic, QStringLiteral("The compacted copy '%1' is damaged: %2").arg(targetAbs, fault));
        closeQuietly(db);
        db = nullptr;
    } catch (...) {
        closeQuietly(db);
        QFile::remove(targetAbs);
        removeSideFiles(targetAbs);
        throw;
    }
}

void lockExclusively(FileLock &lock, const QString &path, const QString &abs)
{
    if (!QFileInfo(abs).isFile())
        fail(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    switch (lock.acquire(abs, true)) {
    case FileLock::Result::Locked:
        return;
    case FileLock::Result::Busy:
        fail(err::ExclusivelyHeld, QStringLiteral("'%1' is in use by another user; it cannot be compacted now.").arg(path));
    case FileLock::Result::Unavailable:
        fail(err::InvalidPath, QStringLiteral("'%1' cannot be locked for exclusive use.").arg(path));
    }
}

// A connection that holds the engine's own exclusive lock on the file from now until it is
// closed: other programs take only the engine's locks, so only that lock keeps them from
// writing into the file between the copy and its writing back. It is refused while any other
// connection is in a transaction, or, in write-ahead mode, is open at all: such a connection
// may write into the log again, and the copy would not have it.
std::shared_ptr<detail::DatabaseImpl> holdForReplacement(const QString &path, const QString &abs)
{
    auto refused = [&] {
        fail(err::ExclusivelyHeld, QStringLiteral("'%1' is in use by another program; it cannot be compacted now.").arg(path));
    };
    std::shared_ptr<detail::DatabaseImpl> impl;
    try {
        impl = openConnection(path, abs, false, roomVfs());
    } catch (const Error &e) {
        if (e.number() == err::CurrentlyLocked)
            refused();
        throw;
    }
    try {
        // In this mode the engine keeps the lock of the first write until the connection closes.
        exec(impl->db, QStringLiteral("PRAGMA main.locking_mode=EXCLUSIVE"));
        exec(impl->db, QStringLiteral("BEGIN EXCLUSIVE"));
        exec(impl->db, QStringLiteral("COMMIT"));
        if (impl->wal) {
            // Everything committed goes into the file itself: the copy is made of the file.
            Stmt s(impl->db, QStringLiteral("PRAGMA main.wal_checkpoint(TRUNCATE)"));
            if (!s.step() || s.columnInt(0) != 0)
                refused();
        }
    } catch (const Error &e) {
        if (e.number() == err::CurrentlyLocked)
            refused();
        throw;
    }
    return impl;
}

// Writes the checked copy into the file of the connection held, as one transaction of the
// engine: the file keeps its identity, so every program that has it open, under any name and
// whether or not it has read it yet, goes on using the one file and sees the compacted content
// at its next read. Killed at any point, the engine's journal or log gives back either the old
// content or the new one at the next opening; on a failure the engine rolls the write back.
void writeBack(detail::DatabaseImpl &held, const QString &copyAbs, const QString &path)
{
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(copyAbs.toUtf8().constData(), &copy,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const Error e = sqliteError(copy, rc);
        closeQuietly(copy);
        throw e;
    }
    outOfRoom = false;
    sqlite3_backup *backup = sqlite3_backup_init(held.db, "main", copy, "main");
    if (!backup) {
        const Error e = sqliteError(held.db, sqlite3_errcode(held.db));
        closeQuietly(copy);
        throw e;
    }
    rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    closeQuietly(copy);
    if (rc == SQLITE_DONE)
        rc = finished;
    if (rc != SQLITE_OK) {
        const Error e = sqliteError(held.db, rc);
        // The write goes into the log or journal beside the file, which grows larger than the copy.
        if (e.number() == err::DiskFull || outOfRoom)
            fail(err::DiskFull, QStringLiteral("Not enough space on disk for the compaction of '%1'.").arg(path));
        throw e;
    }
    platform::steps::reach("compaction: written back");
    if (held.wal) {
        // Into the file itself now; left in the log, it is still the file's content.
        sqlite3_wal_checkpoint_v2(held.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        platform::steps::reach("compaction: log emptied");
    }
}

QString randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 10; ++i)
        out += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return out;
}

// A compaction works in a folder of its own beside the catalogue, "<stem>.<ten letters and
// digits>", made here for no one else (mode 0700). In it, before anything else, a mark that names
// the folder; then the copy, named after the stem, with the engine's side files. What a run
// leaves behind (it was killed) is known by the mark and nothing else: a name alone may be the
// user's. The mark is locked while its run lives.
constexpr char kMarkName[] = "compaction-mark";
constexpr const char *kCopySideSuffixes[] = {"-wal", "-shm", "-journal"};

QByteArray markFor(const QString &folderName)
{
    return "Platorix compaction folder " + QFile::encodeName(folderName) + '\n';
}

bool isOwnFolderName(const QString &name, const QString &stem)
{
    if (name.size() != stem.size() + 11 || !name.startsWith(stem + QLatin1Char('.')))
        return false;
    for (QChar c : QStringView(name).mid(stem.size() + 1))
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

// Removes from the open folder dir the copy, its side files and then the mark, each only when it
// is this user's regular file, never through a link; then the folder itself (in parent) when
// nothing else is left in it.
void removeOwnFolder(int parent, const QByteArray &name, int dir, const QByteArray &copy)
{
    QList<QByteArray> names{copy};
    for (const char *suffix : kCopySideSuffixes)
        names << copy + suffix;
    names << QByteArray(kMarkName);
    for (const QByteArray &entry : std::as_const(names)) {
        const int fd = platform::openOwned(dir, entry.constData(), false);
        if (fd < 0)
            continue;
        platform::removeIfSame(dir, entry.constData(), fd, false);
        ::close(fd);
    }
    platform::removeIfSame(parent, name.constData(), dir, true);
}

// Folders of compactions that died. The catalogue's folder may be shared, and names alike may be
// anyone's: only this user's own folder, for no one else, whose mark names it and is not locked
// by a run still under way, is taken away, and of it only what a compaction makes there.
void removeLeftoverFolders(const QDir &folder, const QString &stem)
{
    const int parent = ::open(QFile::encodeName(folder.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const QStringList names = folder.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!isOwnFolderName(name, stem))
            continue;
        const QByteArray entry = QFile::encodeName(name);
        const int dir = platform::openOwned(parent, entry.constData(), true);
        if (dir < 0)
            continue;
        struct stat st {};
        const int mark = ::fstat(dir, &st) == 0 && (st.st_mode & 077) == 0 ? platform::openOwned(dir, kMarkName, false) : -1;
        if (mark >= 0) {
            const QByteArray expected = markFor(name);
            QByteArray text(expected.size() + 1, '\0');
            const ssize_t n = ::pread(mark, text.data(), size_t(text.size()), 0);
            if (n == ssize_t(expected.size()) && text.left(n) == expected && ::flock(mark, LOCK_EX | LOCK_NB) == 0)
                removeOwnFolder(parent, entry, dir, QFile::encodeName(stem));
            ::close(mark);
        }
        ::close(dir);
    }
    ::close(parent);
}

// The folder of one compaction, taken away with what the compaction made in it when it goes.
class OwnFolder {
public:
    OwnFolder(const QDir &parent, const QString &stem) : stem_(QFile::encodeName(stem))
    {
        parent_ = ::open(QFile::encodeName(parent.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent_ < 0) {
            error_ = errno;
            return;
        }
        for (int attempt = 0; attempt < 20 && mark_ < 0; ++attempt) {
            const QString name = stem + QLatin1Char('.') + randomSuffix();
            const QByteArray entry = QFile::encodeName(name);
            if (::mkdirat(parent_, entry.constData(), 0700) != 0) {
                error_ = errno;
                if (error_ == EEXIST)
                    continue;
                return;
            }
            dir_ = ::openat(parent_, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir_ < 0) {
                error_ = errno;
                ::unlinkat(parent_, entry.constData(), AT_REMOVEDIR);
                return;
            }
            name_ = entry;
            path_ = parent.absoluteFilePath(name);
            // Locked before it is written: a run that finds it meanwhile sees a mark that is not whole yet.
            const QByteArray text = markFor(name);
            errno = 0;
            const int mark = ::openat(dir_, kMarkName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (mark < 0 || ::flock(mark, LOCK_EX | LOCK_NB) != 0 || ::write(mark, text.constData(), size_t(text.size())) != text.size()) {
                error_ = errno ? errno : ENOSPC; // a short write: no room for the rest
                if (mark >= 0)
                    ::close(mark);
                ::unlinkat(dir_, kMarkName, 0);
                ::close(dir_);
                dir_ = -1;
                ::unlinkat(parent_, entry.constData(), AT_REMOVEDIR);
                return;
            }
            mark_ = mark;
        }
    }
    ~OwnFolder()
    {
        if (mark_ >= 0) {
            // Made here and for no one else: what is in it is this run's.
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                ::unlinkat(dir_, (stem_ + suffix).constData(), 0);
            ::unlinkat(dir_, kMarkName, 0);
            platform::removeIfSame(parent_, name_.constData(), dir_, true);
            ::close(mark_);
        }
        if (dir_ >= 0)
            ::close(dir_);
        if (parent_ >= 0)
            ::close(parent_);
    }
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;

    bool made() const { return mark_ >= 0; }
    // What the system said when it could not be made.
    int error() const { return error_; }
    // The copy's path in it.
    QString copyPath() const { return path_ + QLatin1Char('/') + QFile::decodeName(stem_); }

private:
    QByteArray stem_;
    QByteArray name_;
    QString path_;
    int parent_ = -1;
    int dir_ = -1;
    int mark_ = -1;
    int error_ = 0;
};

} // namespace

namespace {

// What a compaction of path goes by, once nothing refuses it.
struct Compactable {
    QString real;  // the file a link leads to
    QDir folder;   // its folder
    QString stem;  // the file name of the compaction file
};

// Refuses, before anything is made or written, what cannot be compacted; lock then holds the
// file's exclusive use.
Compactable refuseOrLock(const QString &path, const QString &tempPath, FileLock &lock)
{
    const QString abs = absolute(path);
    const QFileInfo info(abs);
    if (!info.isFile())
        fail(info.exists() ? err::InvalidPath : err::FileNotFound,
             info.exists() ? QStringLiteral("'%1' is not a regular file.").arg(path)
                           : QStringLiteral("Could not find file '%1'.").arg(path));
    // Links are followed: the real file is compacted, and a link stays a link.
    const QString real = info.canonicalFilePath();
    const QString stem = QFileInfo(tempPath).fileName();
    if (real.isEmpty() || stem.isEmpty() || stem == QFileInfo(real).fileName())
        fail(err::InvalidArgument, QStringLiteral("The compaction file must differ from the database."));
    const QDir folder = QFileInfo(real).absoluteDir();
    // The copy, and the engine's journal or log of the writing back, are made in the folder.
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder.absolutePath()).constData(), W_OK | X_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EROFS || errno == EPERM))
        fail(err::FolderNotWritable, QStringLiteral("The folder of '%1' cannot be written.").arg(path));
    // The copy is written back into the file itself.
    if (::faccessat(AT_FDCWD, QFile::encodeName(real).constData(), W_OK, AT_EACCESS) != 0
        && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY))
        fail(err::ReadOnly, QStringLiteral("'%1' cannot be written.").arg(path));
    lockExclusively(lock, path, real);
    // The engine finds the journal or log of the writing back by the name it was given. A program
    // using the file under another of its names (a hard link) never sees them: a compaction cut
    // short would leave the file damaged under that name, and a write made through it meanwhile
    // would be undone by the next opening under this one.
    struct stat locked {};
    if (::fstat(lock.descriptor(), &locked) == 0 && locked.st_nlink > 1)
        fail(err::OtherNames, QStringLiteral("'%1' has other names (hard links); it is not compacted.").arg(path));
    return {real, folder, stem};
}

} // namespace

namespace internal {

SideFiles::SideFiles(const QString &database) : database_(database)
{
    wal_ = QFileInfo::exists(database + QStringLiteral("-wal"));
    shm_ = QFileInfo::exists(database + QStringLiteral("-shm"));
}

namespace {

void removeOwnedEntry(int dir, const QByteArray &entry, bool onlyEmpty)
{
    const int fd = platform::openOwned(dir, entry.constData(), false);
    if (fd < 0)
        return;
    struct stat st {};
    if (!onlyEmpty || (::fstat(fd, &st) == 0 && st.st_size == 0))
        platform::removeIfSame(dir, entry.constData(), fd, false);
    ::close(fd);
}

} // namespace

void SideFiles::removeThoseMadeSince() const
{
    const QFileInfo info(database_);
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const QByteArray name = QFile::encodeName(info.fileName());
    const QString wal = database_ + QStringLiteral("-wal");
    const QString shm = database_ + QStringLiteral("-shm");
    // In use while any program has the log's shared memory, or the log, open and locked.
    if (!platform::isInUseByAnyProgram(shm) && !platform::isInUseByAnyProgram(wal)) {
        if (!wal_)
            removeOwnedEntry(dir, name + "-wal", true);
        if (!shm_ && !QFileInfo::exists(wal))
            removeOwnedEntry(dir, name + "-shm", false);
    }
    ::close(dir);
}

} // namespace internal

void Workspace::checkCompactable(const QString &path, const QString &tempPath)
{
    FileLock lock;
    refuseOrLock(path, tempPath, lock);
}

void Workspace::compactAndReplace(const QString &path, const QString &tempPath)
{
    FileLock lock;
    const auto [real, folder, stem] = refuseOrLock(path, tempPath, lock);

    removeLeftoverFolders(folder, stem);
    const SideFiles before(real);
    outOfRoom = false;
    try {
        // A folder of its own, made here, so that two compactions in one folder never meet. The
        // copy goes with it, whatever happens here.
        OwnFolder own(folder, stem);
        if (!own.made()) {
            // Even an empty folder takes room of the disk, or of the user's quota of files.
            if (isWantOfRoom(own.error()))
                fail(err::DiskFull, QStringLiteral("Not enough space on disk for a compaction file beside '%1'.").arg(path));
            fail(err::DiskError, QStringLiteral("Cannot make a compaction file beside '%1'.").arg(path));
        }
        const QString copy = own.copyPath();
        // Held until the copy is written back: the connection goes before lock, whose
        // descriptor of the file may then be closed.
        auto held = holdForReplacement(path, real);
        compactLocked(*held, copy);
        platform::steps::reach("compaction: copy made");
        writeBack(*held, copy, path);
    } catch (const Error &e) {
        // The connection is closed by now.
        before.removeThoseMadeSince();
        // A want of room, wherever met (the engine's shared memory of the log grows before the
        // copy is made), is told as such, not as a damaged file.
        if (e.number() != err::DiskFull && outOfRoom)
            fail(err::DiskFull, QStringLiteral("Not enough space on disk for the compaction of '%1'.").arg(path));
        throw;
    } catch (...) {
        before.removeThoseMadeSince();
        throw;
    }
    platform::steps::reach("compaction: copy removed");
}

void Workspace::setCompactionPause(std::function<void(const QString &)> pause)
{
    compactionPause() = std::move(pause);
}

} // namespace dao
