/*
 * Recordsets over SQLite come in three kinds that share the RecordsetImpl base, and Recordset
 * holds one through a shared pointer and checks it before each call. Snapshot reads every row when
 * it opens. ForwardOnly keeps a leased statement and steps it. TableCursor walks one table in
 * index order with keyset queries measured from the current row's key, keeping a window of nearby
 * rows that is reused only while the database generation and external stamp are unchanged. Edits
 * go through a buffer on the table cursor: call addNew or edit, then setValue, then update or
 * cancelUpdate.
 */
#include "platform/db/dao_internal.h"

#include <algorithm>
#include <cmath>

#include <map>
#include <optional>
#include <vector>

namespace dao {

using namespace internal;

namespace {

// Every error here leaves by throwing Error with a number and a text. Because the function is
// noreturn, a switch case can end on one of these calls without a break or return.
[[noreturn]] void fail(int number, const QString &text)
{
    throw Error(number, text);
}

[[noreturn]] void noCurrentRecord()
{
    fail(err::NoCurrentRecord, QStringLiteral("No current record."));
}

[[noreturn]] void recordDeleted()
{
    fail(err::RecordDeleted, QStringLiteral("Record is deleted."));
}

// Looks a name up: the spelling as stored first (no allocation), then case-blind.
int lookup(const QHash<QString, int> &exact, const QHash<QString, int> &folded, const QString &name)
{
    // The exact table is tried first, so a name spelled as stored needs no nameKey call and only a
    // miss pays for folding. A name found in neither table gives -1, which ordinal turns into
    // ItemNotFound and hasField into false.
    if (auto it = exact.constFind(name); it != exact.constEnd())
        return *it;
    if (auto it = folded.constFind(nameKey(name)); it != folded.constEnd())
        return *it;
    return -1;
}

} // namespace

namespace detail {

// The base of the three recordset kinds. It holds the database link, the open flag and the
// field-name maps, and declares the moves and reads that each kind answers in its own way.
struct RecordsetImpl {
    explicit RecordsetImpl(std::shared_ptr<DatabaseImpl> database) : db(std::move(database)) {}
    virtual ~RecordsetImpl() = default;

    // Shared ownership keeps the database object alive while any recordset of it exists, but
    // check() still fails once the connection handle db->db is null.
    std::shared_ptr<DatabaseImpl> db;
    bool open = true;
    // names keeps the field names in ordinal order. The two hashes map a name, either as stored or
    // folded through nameKey, to that ordinal.
    QStringList names;
    QHash<QString, int> exactNames;
    QHash<QString, int> foldedNames;

    void check() const
    {
        // Any one of three conditions makes the object unusable: close() cleared open, the
        // database link is empty, or the connection handle is gone.
        if (!open || !db || !db->db)
            fail(err::ObjectClosed, QStringLiteral("Object invalid or no longer set: the recordset is closed."));
    }
    int ordinal(const QString &name) const
    {
        const int i = lookup(exactNames, foldedNames, name);
        if (i < 0)
            fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field '%1'.").arg(name));
        return i;
    }
    void checkOrdinal(int i) const
    {
        if (i < 0 || i >= names.size())
            fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: field %1.").arg(i));
    }
    // QHash::insert overwrites, so a later name with the same key would replace an earlier one's
    // ordinal. describe() avoids this by checking foldedNames first.
    void addName(const QString &name, int i)
    {
        exactNames.insert(name, i);
        foldedNames.insert(nameKey(name), i);
    }

    virtual RecordsetType type() const = 0;
    // Overrides free their own resources before clearing open. invalidate() calls this through the
    // base, so each kind drops what it holds.
    virtual void release() { open = false; }
    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    virtual void moveNext() = 0;
    virtual void movePrevious() = 0;
    virtual bool bof() = 0;
    virtual bool eof() = 0;
    virtual int recordCount() = 0;
    virtual QVariant value(int i) = 0;
    virtual QList<Field> fields() const = 0;
};

void invalidate(RecordsetImpl &rs)
{
    rs.release();
}

namespace {

// ---------------------------------------------------------------- SQL recordsets

struct Snapshot final : RecordsetImpl {
    using RecordsetImpl::RecordsetImpl;
    // All rows are read into memory when the snapshot opens, so moves never touch the database and
    // writes made afterwards are not seen.
    QList<QVector<QVariant>> rows;
    QList<Field> columns;
    // pos starts at 0, so a non-empty snapshot stands on its first row without a move. With no
    // rows, 0 equals rows.size(), so both bof and eof hold.
    int pos = 0; // -1 before the first row, rows.size() past the last

    RecordsetType type() const override { return RecordsetType::Snapshot; }
    void moveFirst() override
    {
        if (rows.isEmpty())
            noCurrentRecord();
        pos = 0;
    }
    void moveLast() override
    {
        if (rows.isEmpty())
            noCurrentRecord();
        pos = int(rows.size()) - 1;
    }
    void moveNext() override
    {
        // From the last row, pos reaches rows.size(), which is EOF. One more moveNext fails.
        if (pos >= rows.size())
            noCurrentRecord();
        ++pos;
    }
    void movePrevious() override
    {
        // In the same way pos may reach -1, which is BOF, and a further step back fails.
        if (pos < 0 || rows.isEmpty())
            noCurrentRecord();
        --pos;
    }
    bool bof() override { return pos < 0 || rows.isEmpty(); }
    bool eof() override { return pos >= rows.size(); }
    int recordCount() override { return int(rows.size()); }
    QVariant value(int i) override
    {
        checkOrdinal(i);
        // The ordinal is checked first, so a wrong field number reports ItemNotFound even when no
        // row is current.
        if (pos < 0 || pos >= rows.size())
            noCurrentRecord();
        return rows.at(pos).at(i);
    }
    QList<Field> fields() const override { return columns; }
};

// ---------------------------------------------------------------- table cursors

// One row as SQLite gave it, in one allocation: texts are decoded when a field is read.
struct Cell {
    // One field value tagged by an SQLite type code. The type picks which member holds the value;
    // for text and blob, offset and size locate the bytes inside the owning Row's buffer.
    qint64 integer = 0;
    double real = 0;
    int offset = 0;
    int size = 0;
    int type = SQLITE_NULL;
};

struct Row {
    qint64 rowid = 0;
    QByteArray bytes; // text and blob contents, back to back
    // Not a QVarLengthArray: Qt 6.4's copy assignment of one grown beyond its
    // inline room loses the old allocation, on every move of a wide table.
    std::vector<Cell> cells;

    // Text is decoded from UTF-8 only here, when a field is read, and a blob comes back as its
    // slice of the buffer. Any other type code, SQLITE_NULL included, gives an invalid QVariant,
    // which this code treats as Null throughout.
    QVariant storage(int i) const
    {
        const Cell &c = cells[i];
        switch (c.type) {
        case SQLITE_INTEGER:
            return QVariant(c.integer);
        case SQLITE_FLOAT:
            return QVariant(c.real);
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(bytes.constData() + c.offset, c.size));
        case SQLITE_BLOB:
            return QVariant(bytes.mid(c.offset, c.size));
        default:
            return QVariant();
        }
    }
    // Converts every cell. edit() uses it to seed the edit buffer in storage form.
    QVector<QVariant> storageAll() const
    {
        QVector<QVariant> out(qsizetype(cells.size()));
        for (int i = 0; i < int(cells.size()); ++i)
            out[i] = storage(i);
        return out;
    }
};

// The cursor's place is kept apart from the window: the window may be dropped while state still
// says where the next move starts.
enum class State {
    Pending, // stands on the first row, not read yet (after opening or choosing an index)
    OnRow,
    Bof,
    Eof,
    Empty,   // no rows at all: both BOF and EOF
    Deleted, // the current row was deleted; moves go on from where it stood
};

// The five comparisons that seek() accepts. Eq, Ge and Gt search forward; Le and Lt search
// backward.
enum class Seek { Eq, Ge, Gt, Le, Lt };

struct TableCursor final : RecordsetImpl {
    using RecordsetImpl::RecordsetImpl;

    // The table description. setIndex may swap in a fresher one when an index name is not found in
    // it.
    std::shared_ptr<const TableInfo> info;
    QString tableQ;
    // Lists rowid first and then every field, so in each result column 0 is the rowid and field i
    // is column i+1. readRow relies on this numbering.
    QString columnsSql;
    // -1 means no index. keyFields is then empty and the cursor runs in rowid order alone.
    int indexNo = -1;
    QList<int> keyFields; // ordinals of the current index's fields

    State state = State::Pending;
    // A copy of the row the cursor stands on. currentGeneration records db->generation at the time
    // it was read, so currentRow() knows when to read it again.
    Row current;
    quint64 currentGeneration = 0;

    // Rows around the current one in cursor order, valid while nothing changed.
    QList<Row> window;
    // The current row's place in window. windowReachesStart and windowReachesEnd say the window
    // holds the first or the last row of the whole order, so moving past that edge needs no query.
    int windowPos = -1;
    bool windowReachesEnd = false;
    bool windowReachesStart = false;
    // The generation and stamp at the time the window was filled. windowValid() compares both with
    // their values now.
    quint64 windowGeneration = 0;
    DatabaseImpl::Stamp windowStamp;
    // The number of rows the next refill asks for. grow() doubles it up to 256. Moves that jump
    // (first, last, seek, bookmark, setIndex) set it back to 8.
    int batch = 8;
    // Only seek sets this: true after a seek found nothing, false after one found a row.
    bool noMatch = false;

    EditMode mode = EditMode::None;
    // buffer holds a storage-form value for every field while mode is not None. touched marks the
    // fields setValue wrote, and only those go into an UPDATE.
    QVector<QVariant> buffer;
    QVector<bool> touched;
    bool hasLastModified = false;
    // The rowid of the last row inserted or updated through this cursor. It is valid only once
    // hasLastModified is set.
    qint64 lastModified = 0;

    // Statement texts by shape; the statements themselves are the connection's, shared by
    // every cursor of the table, so opening a cursor prepares nothing.
    struct Prepared {
        QString sql;
        QList<int> valueParams; // parameter index of key value i, 0 when not in the text
        // The numbered parameter that takes the row limit. statement() always numbers it m + 1,
        // after the key parameters.
        int limitParam = 0;
    };
    std::map<quint64, Prepared> statements; // ordering statements, by shape
    std::map<QString, Prepared> others;     // the rest, by name

    RecordsetType type() const override { return RecordsetType::Table; }
    void release() override
    {
        statements.clear();
        others.clear();
        open = false;
    }
    QList<Field> fields() const override { return info->fields; }
    const Field &field(int i) const { return info->fields.at(i); }

    // --- ordering

    int keyCount() const { return int(keyFields.size()) + 1; } // the key fields, then rowid
    // keyCount counts the index fields plus one for rowid. Because rowid comes last, every point
    // is unique and the order is total even when index keys repeat. Any k past the index fields
    // names rowid, so the last key level is always rowid.
    QString keyColumn(int k) const
    {
        return k < keyFields.size() ? quoted(field(keyFields.at(k)).name) : QStringLiteral("rowid");
    }
    // For example, with an index on Name, orderBy(false) gives the quoted Name followed by DESC,
    // then rowid DESC.
    QString orderBy(bool forward) const
    {
        QStringList parts;
        for (int k = 0; k < keyCount(); ++k)
            parts << (forward ? keyColumn(k) : keyColumn(k) + QStringLiteral(" DESC"));
        return parts.join(QStringLiteral(", "));
    }

    // The rows after (forward) or before a point in cursor order, nearest first. The point gives
    // values for the first m keys; nulls marks which are Null. withEqual takes the rows equal on
    // those m keys too; onlyEqual takes only them. Built as one UNION ALL arm per key level so
    // that every arm is a plain range scan of the index.
    Prepared &statement(bool forward, int m, bool withEqual, bool onlyEqual, const QVector<bool> &nulls)
    {
        // Index (12 bits), flags (3), key count (5), then one bit per key for Null.
        quint64 cacheKey = quint64(indexNo + 1) | quint64(forward) << 12 | quint64(withEqual) << 13
                           | quint64(onlyEqual) << 14 | quint64(m) << 15;
        // Every flag changes the generated text, so each combination gets its own entry. For
        // example, indexNo 2 going forward with m 2 and the second key Null gives 3 | 1<<12 |
        // 2<<15 | 1<<21.
        for (int k = 0; k < nulls.size(); ++k)
            if (nulls.at(k))
                cacheKey |= quint64(1) << (20 + k);
        // Once the text for a shape is built it is reused; between calls only the values bound in
        // run() differ.
        auto found = statements.find(cacheKey);
        if (found != statements.end())
            return found->second;

        Prepared p;
        // A Null key level is written as IS NULL and never calls param, so its valueParams entry
        // stays 0 and run() binds nothing for it.
        p.valueParams = QList<int>(m, 0);
        auto param = [&](int k) {
            p.valueParams[k] = k + 1;
            return QStringLiteral("?%1").arg(k + 1);
        };
        // equalPrefix(j) returns the conditions that fix the first j keys at the point's values,
        // with Null keys written as IS NULL.
        auto equalPrefix = [&](int j) {
            QStringList c;
            for (int k = 0; k < j; ++k)
                c << (nulls.at(k) ? keyColumn(k) + QStringLiteral(" IS NULL") : keyColumn(k) + QStringLiteral(" = ") + param(k));
            return c;
        };
        QStringList arms;
        const bool anyNull = std::any_of(nulls.begin(), nulls.end(), [](bool n) { return n; });
        // For example, forward from the point (Lee, 17) on an index on Name, this gives WHERE
        // (Name, rowid) > (?1, ?2) ORDER BY Name, rowid LIMIT ?3. With m equal to 1 it is a plain
        // comparison without the row-value parentheses.
        if (forward && !onlyEqual && !anyNull && m > 0) {
            // Without Nulls in the point a row value compares exactly as the order runs (a Null in
            // a later key of a row makes it compare as Null only where that row sorts before the
            // point), so one range scan does.
            QStringList cols, params;
            for (int k = 0; k < m; ++k) {
                cols << keyColumn(k);
                params << param(k);
            }
            const QString op = withEqual ? QStringLiteral(" >= ") : QStringLiteral(" > ");
            const QString condition = m == 1 ? cols.first() + op + params.first()
                                             : QLatin1Char('(') + cols.join(QLatin1Char(',')) + QLatin1Char(')') + op
                                                   + QLatin1Char('(') + params.join(QLatin1Char(',')) + QLatin1Char(')');
            // The limit parameter follows the key parameters, so it is numbered m + 1 whether or
            // not every key got a parameter.
            p.limitParam = m + 1;
            p.sql = QString(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ?%5")
                                      .arg(columnsSql, tableQ, condition, orderBy(true))
                                      .arg(m + 1));
            return statements.emplace(cacheKey, std::move(p)).first->second;
        }
        // Each arm is ordered and limited on its own, so each can stop after limit rows. The outer
        // LIMIT then cuts the union back to limit.
        auto arm = [&](QStringList conditions) {
            arms << QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?%5")
                        .arg(columnsSql, tableQ,
                             conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
                             orderBy(forward))
                        .arg(m + 1);
        };
        // The arm for rows equal on all m keys comes first, because those rows sort nearest the
        // point in either direction.
        if (withEqual || onlyEqual)
            arm(equalPrefix(m));
        if (!onlyEqual) {
            // Levels run from the last key to the first. Arms that differ from the point only in a
            // late key therefore come before arms that differ in an early key, which keeps the
            // concatenated result in cursor order.
            for (int j = m; j >= 1; --j) {
                const int k = j - 1;
                const bool isRowid = k >= keyFields.size();
                QStringList c = equalPrefix(k);
                if (forward) {
                    // Null sorts first, so going forward from a Null key, every non-Null value of
                    // that key lies after it. For example, forward from (Null, 17) gives the arm
                    // Name IS NULL AND rowid > ?2, then the arm Name IS NOT NULL.
                    c << (nulls.at(k) ? keyColumn(k) + QStringLiteral(" IS NOT NULL")
                                      : keyColumn(k) + QStringLiteral(" > ") + param(k));
                    arm(c);
                } else if (!nulls.at(k)) {
                    // Null sorts first: going down, the Null keys come after the smaller values.
                    QStringList smaller = c;
                    // For example, going back from (Lee, 17) gives three arms in descending order:
                    // Name = ?1 AND rowid < ?2, then Name < ?1, then Name IS NULL. Going back from
                    // a Null key produces no arm at that level, since nothing of it sorts before
                    // Null.
                    smaller << keyColumn(k) + QStringLiteral(" < ") + param(k);
                    arm(smaller);
                    // rowid is never Null, so the rowid level gets no IS NULL arm.
                    if (!isRowid) {
                        c << keyColumn(k) + QStringLiteral(" IS NULL");
                        arm(c);
                    }
                }
            }
        }
        p.limitParam = m + 1;
        QString sql;
        if (arms.size() == 1) {
            sql = arms.first();
        } else if (arms.isEmpty()) {
            // There are no arms, for example, when going back from a Null in the only key given.
            // WHERE 0 returns no rows but keeps the same limit parameter number.
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE 0 LIMIT ?%3").arg(columnsSql, tableQ).arg(m + 1);
        } else {
            QStringList wrapped;
            // Each arm is wrapped as a subquery because SQLite allows ORDER BY and LIMIT only
            // after the last arm of a compound SELECT.
            for (const QString &a : arms)
                wrapped << QStringLiteral("SELECT * FROM (%1)").arg(a);
            sql = wrapped.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" LIMIT ?%1").arg(m + 1);
        }
        p.sql = sql;
        return statements.emplace(cacheKey, std::move(p)).first->second;
    }

    // Texts that depend on no shape are cached under a name the caller picks. The sql callback
    // runs only on the first request for a key.
    template<typename MakeSql>
    Prepared &plain(const QString &key, MakeSql sql)
    {
        auto found = others.find(key);
        if (found != others.end())
            return found->second;
        Prepared p;
        p.sql = sql();
        return others.emplace(key, std::move(p)).first->second;
    }

    // Reads the row the statement stands on: column 0 is the rowid and field i is column i+1. Text
    // and blob bytes are appended to one buffer, reserved at 128 bytes, because the engine's
    // pointers last only until the next step. Each cell keeps just an offset and a size into that
    // buffer.
    Row readRow(const Stmt &s) const
    {
        sqlite3_stmt *st = s.get();
        Row r;
        r.rowid = sqlite3_column_int64(st, 0);
        const int n = int(info->fields.size());
        r.cells.resize(n);
        r.bytes.reserve(128);
        for (int i = 0; i < n; ++i) {
            Cell &c = r.cells[i];
            c.type = sqlite3_column_type(st, i + 1);
            switch (c.type) {
            case SQLITE_INTEGER:
                c.integer = sqlite3_column_int64(st, i + 1);
                break;
            case SQLITE_FLOAT:
                c.real = sqlite3_column_double(st, i + 1);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const char *p = c.type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_column_text(st, i + 1))
                                                      : static_cast<const char *>(sqlite3_column_blob(st, i + 1));
                // The size is read after the pointer call, so it belongs to the form just fetched:
                // UTF-8 text or blob.
                c.size = sqlite3_column_bytes(st, i + 1);
                c.offset = int(r.bytes.size());
                r.bytes.append(p, c.size);
                break;
            }
            default:
                break;
            }
        }
        return r;
    }

    QList<Row> run(Prepared &p, const QVector<QVariant> &point, int limit)
    {
        // Leases the connection's statement for this text. The loop below binds only the key
        // values that have a parameter, then the limit, and reads rows until the engine reports no
        // more.
        StmtLease lease = db->statement(p.sql);
        Stmt &s = *lease;
        for (int k = 0; k < p.valueParams.size(); ++k)
            if (p.valueParams.at(k))
                s.bind(p.valueParams.at(k), point.at(k));
        sqlite3_bind_int(s.get(), p.limitParam, limit);
        QList<Row> rows;
        while (s.step())
            rows << readRow(s);
        return rows;
    }

    // The key of a row in cursor order: its key fields, then its rowid.
    QVector<QVariant> pointOf(const Row &r) const
    {
        // For example, a row with Name Lee and rowid 17 under an index on Name gives (Lee, 17).
        // The values stay in storage form, so they compare as the columns do.
        QVector<QVariant> point;
        point.reserve(keyCount());
        for (int f : keyFields)
            point << r.storage(f);
        point << QVariant(r.rowid);
        return point;
    }
    static QVector<bool> nullsOf(const QVector<QVariant> &point)
    {
        // An invalid QVariant marks Null. storage() gives one for SQLITE_NULL, and seekValue gives
        // one for a Null key.
        QVector<bool> nulls(point.size());
        for (int i = 0; i < point.size(); ++i)
            nulls[i] = !point.at(i).isValid();
        return nulls;
    }

    // --- the window

    DatabaseImpl::Stamp stampNow()
    {
        // Inside our transaction nobody else can commit in between.
        return db->depth > 0 ? DatabaseImpl::Stamp() : db->externalStamp();
    }
    bool windowValid()
    {
        // The window is reused only when nothing was written through this database (generation)
        // and nothing was committed from outside (stamp) since it was filled.
        return !window.isEmpty() && windowGeneration == db->generation && windowStamp == stampNow();
    }
    void setWindow(QList<Row> rows, int pos, bool reachesStart, bool reachesEnd)
    {
        window = std::move(rows);
        windowPos = pos;
        windowReachesStart = reachesStart;
        windowReachesEnd = reachesEnd;
        windowGeneration = db->generation;
        windowStamp = stampNow();
        // Only a position inside rows makes a row current. Each caller here passes one, except
        // that an empty list is never passed.
        if (pos >= 0 && pos < window.size()) {
            current = window.at(pos);
            currentGeneration = db->generation;
            state = State::OnRow;
        }
    }
    void dropWindow()
    {
        window.clear();
        windowPos = -1;
    }
    // Returns the current batch and doubles it for next time. For example, refills after toFirst
    // ask for 8, 16, 32 and so on, then stay at 256.
    int grow()
    {
        const int n = batch;
        batch = std::min(batch * 2, 256);
        return n;
    }

    // --- moves

    void cancelEdit() { mode = EditMode::None; }

    // A full scan in cursor order limited to 8 rows. Fewer rows than asked means the table ends
    // inside the window. An empty table gives State::Empty and no window.
    void toFirst()
    {
        batch = 8;
        const int limit = grow();
        QList<Row> rows = run(statement(true, 0, true, false, {}), {}, limit);
        if (rows.isEmpty()) {
            dropWindow();
            state = State::Empty;
            return;
        }
        const bool end = rows.size() < limit;
        setWindow(std::move(rows), 0, true, end);
    }
    // The backward query returns the last row first. Reversing puts the window in cursor order
    // with the current row at its end.
    void toLast()
    {
        batch = 8;
        const int limit = grow();
        QList<Row> rows = run(statement(false, 0, true, false, {}), {}, limit);
        if (rows.isEmpty()) {
            dropWindow();
            state = State::Empty;
            return;
        }
        std::reverse(rows.begin(), rows.end());
        const bool start = rows.size() < limit;
        const int last = int(rows.size()) - 1;
        setWindow(std::move(rows), last, start, true);
    }
    // A Pending cursor is placed on its first row lazily, by the first call that needs a position.
    void resolvePending()
    {
        if (state == State::Pending)
            toFirst();
    }
    // Like every move, this cancels any edit. It fails only when the table has no rows, and the
    // state is then left Empty.
    void moveFirst() override
    {
        cancelEdit();
        toFirst();
        if (state == State::Empty)
            noCurrentRecord();
    }
    void moveLast() override
    {
        cancelEdit();
        toLast();
        if (state == State::Empty)
            noCurrentRecord();
    }
    void moveNext() override
    {
        cancelEdit();
        resolvePending();
        switch (state) {
        // From Empty or Eof there is nowhere to go. From Bof, the next row is the first one.
        case State::Empty:
        case State::Eof:
            noCurrentRecord();
        case State::Bof:
            toFirst();
            return;
        default:
            break;
        }
        const bool valid = windowValid();
        // Inside a valid window the move needs no query. At the last row of a window that reaches
        // the end, the cursor just goes to EOF.
        if (valid && state == State::OnRow && windowPos + 1 < window.size()) {
            setWindowPos(windowPos + 1);
            return;
        }
        if (valid && state == State::OnRow && windowReachesEnd) {
            state = State::Eof;
            return;
        }
        // Otherwise the window is stale, used up or dropped, for example after a delete. The next
        // rows are asked for strictly after current's key, which works even when that row no
        // longer exists.
        const QVector<QVariant> point = pointOf(current);
        const int limit = grow();
        QList<Row> rows = run(statement(true, int(point.size()), false, false, nullsOf(point)), point, limit);
        if (rows.isEmpty()) {
            dropWindow();
            state = State::Eof;
            return;
        }
        const bool end = rows.size() < limit;
        // The new window starts after current, so it is not marked as reaching the start.
        setWindow(std::move(rows), 0, false, end);
    }
    void movePrevious() override
    {
        cancelEdit();
        resolvePending();
        switch (state) {
        // From Empty or Bof there is nowhere to go. From Eof, the previous row is the last one.
        case State::Empty:
        case State::Bof:
            noCurrentRecord();
        case State::Eof:
            toLast();
            return;
        default:
            break;
        }
        const bool valid = windowValid();
        if (valid && state == State::OnRow && windowPos > 0) {
            setWindowPos(windowPos - 1);
            return;
        }
        if (valid && state == State::OnRow && windowReachesStart) {
            state = State::Bof;
            return;
        }
        // The same query as moveNext but backward. The rows come nearest first and are reversed,
        // so the row just before current ends up last in the window.
        const QVector<QVariant> point = pointOf(current);
        const int limit = grow();
        QList<Row> rows = run(statement(false, int(point.size()), false, false, nullsOf(point)), point, limit);
        if (rows.isEmpty()) {
            dropWindow();
            state = State::Bof;
            return;
        }
        std::reverse(rows.begin(), rows.end());
        const bool start = rows.size() < limit;
        const int last = int(rows.size()) - 1;
        setWindow(std::move(rows), last, start, false);
    }
    void setWindowPos(int pos)
    {
        windowPos = pos;
        current = window.at(pos);
        currentGeneration = db->generation;
        state = State::OnRow;
    }

    // Pending is resolved first, so a fresh cursor on a non-empty table reports neither BOF nor
    // EOF.
    bool bof() override
    {
        resolvePending();
        return state == State::Bof || state == State::Empty;
    }
    bool eof() override
    {
        resolvePending();
        return state == State::Eof || state == State::Empty;
    }

    // Counts the table's rows with a query on every call, regardless of the cursor's position or
    // window.
    int recordCount() override
    {
        Prepared &p = plain(QStringLiteral("count"), [&] { return QStringLiteral("SELECT count(*) FROM %1").arg(tableQ); });
        StmtLease s = db->statement(p.sql);
        s->step();
        return int(s->columnInt(0));
    }

    // --- index and seek

    void setIndex(const QString &name)
    {
        cancelEdit();
        // An empty name drops the index, and the cursor then runs in rowid order.
        if (name.isEmpty()) {
            indexNo = -1;
            keyFields.clear();
        } else {
            int found = findIndex(name);
            if (found < 0) {
                // Made after this cursor opened?
                if (auto fresh = db->table(info->name))
                    info = fresh;
                found = findIndex(name);
            }
            if (found < 0)
                fail(err::ItemNotFound, QStringLiteral("Item not found in this collection: index '%1' of table '%2'.")
                                            .arg(name, info->name));
            indexNo = found;
            keyFields.clear();
            // keyFields receives the ordinals of the index's fields, in index order, found by
            // folded name.
            for (const QString &f : info->indexes.at(found).fields)
                keyFields << info->fieldByKey.value(nameKey(f));
        }
        // Any window was ordered by the old index, so it is dropped. The cursor returns to Pending
        // and is placed on the first row of the new order when next needed.
        dropWindow();
        state = State::Pending;
        batch = 8;
    }
    int findIndex(const QString &name) const
    {
        // The index name is compared case-blind through nameKey, and the first match wins.
        const QString key = nameKey(name);
        for (int i = 0; i < info->indexes.size(); ++i)
            if (nameKey(info->indexes.at(i).name) == key)
                return i;
        return -1;
    }

    // A key value in the form its field compares in: text for text fields, numbers as numbers
    // (a fraction stays a fraction, so 2.5 finds no Long key), dates as days.
    QVariant seekValue(const Field &f, const QVariant &v) const
    {
        // An invalid or null input seeks a Null key.
        if (!v.isValid() || v.isNull())
            return QVariant();
        const bool textField = f.type == DataType::Text || f.type == DataType::Memo;
        // A string for a text field, or an integer for a numeric field other than Currency and
        // Boolean, passes straight through; the integer is widened to 64 bits.
        if (textField && v.typeId() == QMetaType::QString)
            return v;
        if (!textField && f.type != DataType::Currency && f.type != DataType::Boolean
            && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong))
            return QVariant(v.toLongLong());
        // Other values go through toStorage, and any conversion error becomes CriteriaMismatch
        // naming the value and the field.
        try {
            switch (f.type) {
            case DataType::Text:
            case DataType::Memo:
                return internal::toStorage(DataType::Memo, v, 0, f.name);
            case DataType::Boolean:
            case DataType::Date:
                return internal::toStorage(f.type, v, 0, f.name);
            default: {
                // Numbers are converted as doubles and turned back into integers when whole. So
                // 3.0 finds an integer key 3, while 2.5 stays 2.5. Currency values are multiplied
                // by currencyScale first.
                double d = internal::toStorage(DataType::Double, v, 0, f.name).toDouble();
                if (f.type == DataType::Currency)
                    d *= double(currencyScale);
                // The 9.0e18 bound keeps the conversion within qint64's range, which ends near
                // 9.22e18.
                if (d == std::trunc(d) && std::fabs(d) < 9.0e18)
                    return QVariant(qint64(d));
                return QVariant(d);
            }
            }
        } catch (const Error &) {
            fail(err::CriteriaMismatch,
                 QStringLiteral("Data type mismatch: '%1' cannot be compared with key field '%2'.").arg(v.toString(), f.name));
        }
    }

    void seek(QStringView comparison, const QVariantList &key)
    {
        cancelEdit();
        if (indexNo < 0)
            fail(err::NoIndex, QStringLiteral("Operation invalid without a current index."));
        Seek op;
        // Spaces around the comparison are ignored. Any other text fails with InvalidArgument.
        const QStringView c = comparison.trimmed();
        if (c == QLatin1String("="))
            op = Seek::Eq;
        else if (c == QLatin1String(">="))
            op = Seek::Ge;
        else if (c == QLatin1String(">"))
            op = Seek::Gt;
        else if (c == QLatin1String("<="))
            op = Seek::Le;
        else if (c == QLatin1String("<"))
            op = Seek::Lt;
        else
            fail(err::InvalidArgument, QStringLiteral("Invalid argument: '%1' is no seek comparison.").arg(c.toString()));
        // A seek may give fewer values than the index has fields, as a prefix, but it must give at
        // least one.
        if (key.isEmpty() || key.size() > keyFields.size())
            fail(err::InvalidArgument, QStringLiteral("Invalid argument: the index '%1' has %2 key fields; %3 values given.")
                                           .arg(info->indexes.at(indexNo).name)
                                           .arg(keyFields.size())
                                           .arg(key.size()));
        QVector<QVariant> point;
        for (int i = 0; i < key.size(); ++i)
            point << seekValue(field(keyFields.at(i)), key.at(i));
        // Eq searches forward over equal rows only; Ge searches forward including equal rows; Gt
        // searches forward strictly; Le searches backward including equal rows; Lt searches
        // backward strictly. For example, seek(">=", {Lee}) on an index on Name lands on the first
        // row whose Name is Lee or later.
        const bool forward = op == Seek::Eq || op == Seek::Ge || op == Seek::Gt;
        const bool withEqual = op == Seek::Eq || op == Seek::Ge || op == Seek::Le;
        // A limit of 1 reads only the nearest match.
        QList<Row> rows = run(statement(forward, int(point.size()), withEqual, op == Seek::Eq, nullsOf(point)), point, 1);
        batch = 8;
        if (rows.isEmpty()) {
            noMatch = true;
            dropWindow();
            // When nothing matches, the cursor stands past the end after a forward search, or
            // before the start after a backward one, and noMatch tells the caller.
            state = forward ? State::Eof : State::Bof;
            return;
        }
        noMatch = false;
        // Only this row is known: the next move reads on from it.
        setWindow(std::move(rows), 0, false, false);
    }

    // --- reading

    bool readById(qint64 rowid, Row &out)
    {
        // Reads a row by rowid with a text cached under "byid". It returns false when no row has
        // that rowid.
        Prepared &p = plain(QStringLiteral("byid"), [&] {
            return QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnsSql, tableQ);
        });
        StmtLease s = db->statement(p.sql);
        sqlite3_bind_int64(s->get(), 1, rowid);
        if (!s->step())
            return false;
        out = readRow(*s);
        return true;
    }

    // Fails unless the cursor stands on a row. A row written through this database since it was
    // read is read again by rowid.
    const Row &currentRow()
    {
        resolvePending();
        if (state != State::OnRow)
            noCurrentRecord();
        if (currentGeneration != db->generation) {
            // Written through this database since it was read: read it again.
            Row fresh;
            if (!readById(current.rowid, fresh)) {
                // Deleted lets the next move continue from the vanished row's key before the error
                // is thrown.
                state = State::Deleted;
                recordDeleted();
            }
            current = std::move(fresh);
            currentGeneration = db->generation;
        }
        return current;
    }

    QVariant value(int i) override
    {
        checkOrdinal(i);
        // During AddNew or Edit the buffer is read, so values set but not yet saved are visible.
        // fromStorage turns storage form back into the field type's value.
        if (mode != EditMode::None)
            return fromStorage(field(i).type, buffer.at(i));
        return fromStorage(field(i).type, currentRow().storage(i));
    }

    // --- writing

    void addNew()
    {
        // Checks that the database is writable before any state changes.
        db->ensureWritable();
        const int n = int(info->fields.size());
        buffer = QVector<QVariant>(n);
        // Boolean fields start at integer 0; every other field starts Null.
        for (int i = 0; i < n; ++i)
            if (field(i).type == DataType::Boolean)
                buffer[i] = QVariant(qint64(0));
        touched = QVector<bool>(n, false);
        mode = EditMode::AddNew;
    }

    void edit()
    {
        db->ensureWritable();
        cancelEdit();
        // Edit what is in the file now, not what was read before.
        currentGeneration = 0;
        const Row &row = currentRow();
        // The buffer starts as the row's storage values, so fields that are not set keep what the
        // file holds.
        buffer = row.storageAll();
        touched = QVector<bool>(buffer.size(), false);
        mode = EditMode::Edit;
    }

    void setValue(int i, const QVariant &v)
    {
        checkOrdinal(i);
        if (mode == EditMode::None)
            fail(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
        const Field &f = field(i);
        // The value is converted to storage form with the field's size, and errors name the field
        // as Table.Field. A conversion error propagates and leaves the field's touched flag as it
        // was.
        buffer[i] = internal::toStorage(f.type, v, f.size, info->name + QLatin1Char('.') + f.name);
        touched[i] = true;
    }

    void validateBuffer() const
    {
        // Runs at update time over every field. A Required field that is Null fails with 3314, and
        // a zero-length string in a Text or Memo field that does not allow it fails with 3315.
        for (int i = 0; i < buffer.size(); ++i) {
            const Field &f = field(i);
            const QVariant &v = buffer.at(i);
            if (f.required && !v.isValid())
                fail(3314, QStringLiteral("The field '%1.%2' cannot contain a Null value because its Required property is True.")
                               .arg(info->name, f.name));
            if (!f.allowZeroLength && (f.type == DataType::Text || f.type == DataType::Memo)
                && v.typeId() == QMetaType::QString && v.toString().isEmpty())
                fail(3315, QStringLiteral("Field '%1.%2' cannot be a zero-length string.").arg(info->name, f.name));
        }
    }

    void update()
    {
        db->ensureWritable();
        if (mode == EditMode::None)
            fail(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
        validateBuffer();
        // AddNew inserts every field, touched or not, through one cached INSERT that names all
        // fields in order. lastModified becomes the new rowid.
        if (mode == EditMode::AddNew) {
            Prepared &p = plain(QStringLiteral("insert"), [&] {
                QStringList cols, params;
                for (int i = 0; i < info->fields.size(); ++i) {
                    cols << quoted(field(i).name);
                    params << QStringLiteral("?");
                }
                return QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                    .arg(tableQ, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
            });
            write(p, buffer);
            lastModified = sqlite3_last_insert_rowid(db->db);
            hasLastModified = true;
            mode = EditMode::None;
            return;
        }
        // Edit writes only the touched fields. The mask names the cached UPDATE text for that set
        // of fields: for example, '0101' for four fields of which the second and fourth were set.
        QString mask;
        QVector<QVariant> values;
        for (int i = 0; i < touched.size(); ++i) {
            mask += touched.at(i) ? QLatin1Char('1') : QLatin1Char('0');
            if (touched.at(i))
                values << buffer.at(i);
        }
        // With nothing touched, no statement runs, but the row still counts as last modified.
        if (values.isEmpty()) {
            mode = EditMode::None;
            lastModified = current.rowid;
            hasLastModified = true;
            return;
        }
        // The rowid is bound last, to the WHERE parameter that follows the SET parameters.
        values << QVariant(current.rowid);
        Prepared &p = plain(QStringLiteral("update|") + mask, [&] {
            QStringList sets;
            for (int i = 0; i < touched.size(); ++i)
                if (touched.at(i))
                    sets << quoted(field(i).name) + QStringLiteral(" = ?");
            return QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(tableQ, sets.join(QStringLiteral(", ")));
        });
        write(p, values);
        // No changed row means the row vanished after edit() read it.
        if (sqlite3_changes64(db->db) == 0)
            recordDeleted();
        lastModified = current.rowid;
        hasLastModified = true;
        mode = EditMode::None;
        // Stay on the row, at its new place in the order.
        dropWindow();
        Row fresh;
        if (readById(current.rowid, fresh))
            setWindow({fresh}, 0, false, false);
    }

    // Parameters bind by position, starting at 1. db->changed() runs whether the step succeeds or
    // throws, so the database is told of a possible change in both cases.
    void write(Prepared &p, const QVector<QVariant> &values)
    {
        StmtLease s = db->statement(p.sql);
        for (int i = 0; i < values.size(); ++i)
            s->bind(i + 1, values.at(i));
        try {
            s->step();
        } catch (...) {
            db->changed();
            throw;
        }
        db->changed();
    }

    void cancelUpdate()
    {
        if (mode == EditMode::None)
            fail(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
        // Dropping the mode is enough, because the buffer is read only while mode is not None.
        mode = EditMode::None;
    }

    void deleteRecord()
    {
        db->ensureWritable();
        cancelEdit();
        // currentRow() fails if no row is current or the row was already deleted.
        const qint64 rowid = currentRow().rowid;
        Prepared &p = plain(QStringLiteral("delete"),
                            [&] { return QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(tableQ); });
        write(p, {QVariant(rowid)});
        if (sqlite3_changes64(db->db) == 0)
            recordDeleted();
        // current still holds the deleted row, so the next move continues from its key.
        state = State::Deleted;
        dropWindow();
    }

    // A bookmark is the rowid of the current row.
    Bookmark bookmark() { return currentRow().rowid; }

    void setBookmark(Bookmark mark)
    {
        cancelEdit();
        Row row;
        // A rowid no longer in the table fails with RecordDeleted and leaves the cursor where it
        // stood.
        if (!readById(mark, row))
            recordDeleted();
        batch = 8;
        // Only the bookmarked row is known, so the next move queries from it.
        setWindow({row}, 0, false, false);
    }
};

} // namespace

std::shared_ptr<RecordsetImpl> makeTableCursor(const std::shared_ptr<DatabaseImpl> &db, const QString &table)
{
    auto rs = std::make_shared<TableCursor>(db);
    // Fails with TableNotFound when the table is not known to the database.
    rs->info = db->requireTable(table, err::TableNotFound);
    rs->tableQ = quoted(rs->info->name);
    // Putting rowid first in columnsSql matches readRow's column numbering. Field names go into
    // names in the table's field order, so an ordinal is also an index into info->fields.
    QStringList cols{QStringLiteral("rowid")};
    for (int i = 0; i < rs->info->fields.size(); ++i) {
        const QString &name = rs->info->fields.at(i).name;
        cols << quoted(name);
        rs->names << name;
        rs->addName(name, i);
    }
    rs->columnsSql = cols.join(QStringLiteral(", "));
    db->registerRecordset(rs);
    return rs;
}

} // namespace detail

// Names and field types of a statement's columns: plain columns of our tables come back as
// values of their field type; typed[i] says which.
struct internal::ColumnsDescription {
    // typed[i] is true when column i is a plain column of a known table. Only then do readers
    // apply fromStorage with types[i].
    QStringList names;
    QHash<QString, int> exactNames;
    QHash<QString, int> foldedNames;
    QList<Field> columns;
    QList<DataType> types;
    QList<bool> typed;
};

namespace detail {
namespace {

// For each result column, SQLite reports the table and column it comes from when it is a plain
// column. Such a column takes the table field's type and size and also answers to Table.Field.
// Other columns start as untyped Memo.
std::shared_ptr<const ColumnsDescription> describe(DatabaseImpl &db, Stmt &s)
{
    auto d = std::make_shared<ColumnsDescription>();
    const auto addName = [&d](const QString &name, int i) {
        d->exactNames.insert(name, i);
        d->foldedNames.insert(nameKey(name), i);
    };
    const int n = sqlite3_column_count(s.get());
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(s.get(), i));
        const char *table = sqlite3_column_table_name(s.get(), i);
        const char *origin = sqlite3_column_origin_name(s.get(), i);
        Field f(name, DataType::Memo);
        bool known = false;
        if (table && origin) {
            if (auto info = db.table(QString::fromUtf8(table))) {
                const auto it = info->fieldByKey.constFind(nameKey(QString::fromUtf8(origin)));
                if (it != info->fieldByKey.constEnd()) {
                    const Field &def = info->fields.at(*it);
                    f.type = def.type;
                    f.size = def.size;
                    known = true;
                    const QString qualified = info->name + QLatin1Char('.') + def.name;
                    // The first column to claim a name keeps it. With two columns named ID, the
                    // name finds the first, and the later one is reached by ordinal or by its
                    // Table.Field name.
                    if (!d->foldedNames.contains(nameKey(qualified)))
                        addName(qualified, i);
                }
            }
        }
        d->names << name;
        if (!d->foldedNames.contains(nameKey(name)))
            addName(name, i);
        d->types << f.type;
        d->typed << known;
        d->columns << f;
    }
    return d;
}

// Describing costs more than reading a few rows, so a kept statement keeps its description
// until the connection drops its table descriptions (a schema change here or elsewhere) or
// the engine prepares it again.
void describeColumns(DatabaseImpl &db, StmtLease &lease, RecordsetImpl &rs, QList<Field> &columns,
                     QList<DataType> &types, QList<bool> &typed)
{
    // This runs before the cache test below, which compares against db.schemaEpoch.
    db.checkSchema();
    CachedStmt *cached = lease.cached();
    std::shared_ptr<const ColumnsDescription> d;
    const int prepared = sqlite3_stmt_status(lease->get(), SQLITE_STMTSTATUS_REPREPARE, 0);
    // The cached description is reused only when it exists and both the epoch and the reprepare
    // count match. A lease without a cache entry is described every time.
    if (cached && cached->columns && cached->columnsEpoch == db.schemaEpoch && cached->columnsPrepared == prepared) {
        d = cached->columns;
    } else {
        d = describe(db, *lease);
        if (cached) {
            cached->columns = d;
            cached->columnsEpoch = db.schemaEpoch;
            cached->columnsPrepared = prepared;
        }
    }
    // Each recordset gets its own copies of the shared description's names and types.
    rs.names = d->names;
    rs.exactNames = d->exactNames;
    rs.foldedNames = d->foldedNames;
    columns = d->columns;
    types = d->types;
    typed = d->typed;
}

// Computed columns are described by what the first row holds.
void describeComputed(QList<Field> &columns, const QList<bool> &typed, const QVector<QVariant> &first)
{
    // Only untyped columns change. A first value that is a 64-bit integer makes the column Long, a
    // double makes it Double, and a byte array makes it Binary; a Null or text first value leaves
    // it Memo.
    for (int i = 0; i < int(columns.size()); ++i) {
        if (typed.at(i))
            continue;
        switch (first.at(i).typeId()) {
        case QMetaType::LongLong:
            columns[i].type = DataType::Long;
            break;
        case QMetaType::Double:
            columns[i].type = DataType::Double;
            break;
        case QMetaType::QByteArray:
            columns[i].type = DataType::Binary;
            break;
        default:
            break;
        }
    }
}

StmtLease readStatement(DatabaseImpl &db, const QString &sql, const QVariantList &params)
{
    StmtLease lease = db.statement(sql);
    // An SQL recordset only reads, so any statement that could write is refused before its
    // parameters are bound or it is stepped.
    if (!sqlite3_stmt_readonly(lease->get()))
        fail(err::InvalidOperation, QStringLiteral("Invalid operation: a recordset needs a SELECT statement."));
    lease->bindAll(params);
    return lease;
}

// Rows straight from the statement: only the current row exists, held by the engine until the
// next step. The lease is the open read; giving it back resets the statement and ends it.
struct ForwardOnly final : RecordsetImpl {
    using RecordsetImpl::RecordsetImpl;
    // An empty lease means EOF. step() resets it when the engine reports no more rows or throws.
    std::optional<StmtLease> lease;
    QList<Field> columns;
    QList<DataType> types;
    QList<bool> typed;
    // Counts the rows stepped onto, so bof holds only before the first row, and recordCount grows
    // as rows are read.
    int rowsRead = 0;

    RecordsetType type() const override { return RecordsetType::ForwardOnly; }
    void release() override
    {
        lease.reset();
        open = false;
    }
    void step()
    {
        try {
            if ((*lease)->step()) {
                ++rowsRead;
                return;
            }
        } catch (...) {
            // An error also ends the read, so eof holds afterwards.
            lease.reset();
            throw;
        }
        lease.reset();
    }
    [[noreturn]] static void backwards()
    {
        fail(err::InvalidOperation, QStringLiteral("Invalid operation: a forward-only recordset only moves to the next row."));
    }
    void moveFirst() override { backwards(); }
    void moveLast() override { backwards(); }
    void movePrevious() override { backwards(); }
    void moveNext() override
    {
        if (!lease)
            noCurrentRecord();
        step();
    }
    // For example, an empty result leaves rowsRead at 0 and no lease, so bof and eof both hold.
    bool bof() override { return rowsRead == 0; }
    bool eof() override { return !lease; }
    int recordCount() override { return rowsRead; }
    QVariant value(int i) override
    {
        checkOrdinal(i);
        if (!lease)
            noCurrentRecord();
        const QVariant raw = (*lease)->column(i);
        // Values come from the engine's current row on each call. Typed columns are converted to
        // their field type; computed ones are returned as the engine gives them.
        return typed.at(i) ? fromStorage(types.at(i), raw) : raw;
    }
    QList<Field> fields() const override { return columns; }
};

} // namespace

std::shared_ptr<RecordsetImpl> makeSnapshot(const std::shared_ptr<DatabaseImpl> &db, const QString &sql,
                                            const QVariantList &params)
{
    StmtLease lease = readStatement(*db, sql, params);
    Stmt &s = *lease;
    auto rs = std::make_shared<Snapshot>(db);
    QList<DataType> types;
    QList<bool> typed;
    // Described after the first step: a kept statement is prepared again there when the
    // schema changed, and "*" may then stand for other columns.
    bool more = s.step();
    describeColumns(*db, lease, *rs, rs->columns, types, typed);
    const int n = int(types.size());
    // Each row is converted as it is read: typed columns to their field type, while untyped
    // columns keep the engine's value.
    for (; more; more = s.step()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) {
            const QVariant raw = s.column(i);
            row[i] = typed.at(i) ? fromStorage(types.at(i), raw) : raw;
        }
        rs->rows << row;
    }
    // Computed columns take their type from the first row only. With no rows they stay Memo.
    if (!rs->rows.isEmpty())
        describeComputed(rs->columns, typed, rs->rows.first());
    db->registerRecordset(rs);
    return rs;
}

std::shared_ptr<RecordsetImpl> makeForwardOnly(const std::shared_ptr<DatabaseImpl> &db, const QString &sql,
                                               const QVariantList &params)
{
    auto rs = std::make_shared<ForwardOnly>(db);
    rs->lease.emplace(readStatement(*db, sql, params));
    const bool row = (**rs->lease).step(); // before describing, as for a snapshot
    describeColumns(*db, *rs->lease, *rs, rs->columns, rs->types, rs->typed);
    if (row) {
        // The first row counts as read, so bof is false from the start when the result is not
        // empty.
        ++rs->rowsRead;
        QVector<QVariant> first(rs->columns.size());
        for (int i = 0; i < int(first.size()); ++i)
            first[i] = (*rs->lease)->column(i);
        describeComputed(rs->columns, rs->typed, first);
    } else {
        // With no rows, the lease is given back at once, which ends the read and makes eof true.
        rs->lease.reset();
    }
    db->registerRecordset(rs);
    return rs;
}

} // namespace detail

// ---------------------------------------------------------------- Recordset

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
// Copies share the same implementation object, so closing one closes every copy.
Recordset::Recordset(const Recordset &) = default;
Recordset &Recordset::operator=(const Recordset &) = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;
Recordset::Recordset(std::shared_ptr<detail::RecordsetImpl> impl) : d(std::move(impl)) {}

namespace {

// Every public call except isOpen and close starts here. A default-constructed Recordset fails as
// not open, and a closed one fails through check().
detail::RecordsetImpl &base(const std::shared_ptr<detail::RecordsetImpl> &d)
{
    if (!d)
        fail(err::ObjectClosed, QStringLiteral("Object invalid or no longer set: the recordset is not open."));
    d->check();
    return *d;
}

// Operations that only a table cursor has fail with NotSupported on SQL recordsets.
detail::TableCursor &table(const std::shared_ptr<detail::RecordsetImpl> &d)
{
    auto &b = base(d);
    if (b.type() != RecordsetType::Table)
        fail(err::NotSupported, QStringLiteral("Operation is not supported for this type of object (an SQL recordset)."));
    return static_cast<detail::TableCursor &>(b);
}

// The same test as table(), but writes on SQL recordsets fail with ReadOnly.
detail::TableCursor &writable(const std::shared_ptr<detail::RecordsetImpl> &d)
{
    auto &b = base(d);
    if (b.type() != RecordsetType::Table)
        fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only (an SQL recordset)."));
    return static_cast<detail::TableCursor &>(b);
}

} // namespace

bool Recordset::isOpen() const
{
    // Checks the same conditions as check(), but answers false instead of throwing.
    return d && d->open && d->db && d->db->db;
}

void Recordset::close()
{
    // Closing again, or closing a default-constructed Recordset, does nothing more.
    if (d)
        d->release();
}

RecordsetType Recordset::type() const
{
    return base(d).type();
}

QString Recordset::tableName() const
{
    return table(d).info->name;
}

QString Recordset::index() const
{
    auto &t = table(d);
    return t.indexNo < 0 ? QString() : t.info->indexes.at(t.indexNo).name;
}

void Recordset::setIndex(const QString &index)
{
    table(d).setIndex(index);
}

void Recordset::seek(QStringView comparison, const QVariantList &key)
{
    table(d).seek(comparison, key);
}

bool Recordset::noMatch() const
{
    return table(d).noMatch;
}

void Recordset::moveFirst()
{
    base(d).moveFirst();
}

void Recordset::moveLast()
{
    base(d).moveLast();
}

void Recordset::moveNext()
{
    base(d).moveNext();
}

void Recordset::movePrevious()
{
    base(d).movePrevious();
}

bool Recordset::bof() const
{
    return base(d).bof();
}

bool Recordset::eof() const
{
    return base(d).eof();
}

int Recordset::recordCount() const
{
    return base(d).recordCount();
}

int Recordset::fieldCount() const
{
    return int(base(d).names.size());
}

QStringList Recordset::fieldNames() const
{
    return base(d).names;
}

int Recordset::fieldIndex(const QString &name) const
{
    return base(d).ordinal(name);
}

bool Recordset::hasField(const QString &name) const
{
    auto &b = base(d);
    // The same lookup as fieldIndex, but an unknown name gives false instead of an error.
    return lookup(b.exactNames, b.foldedNames, name) >= 0;
}

QList<Field> Recordset::fields() const
{
    return base(d).fields();
}

QVariant Recordset::value(const QString &name) const
{
    auto &b = base(d);
    // The name is resolved first, so an unknown name fails before any row is read.
    return b.value(b.ordinal(name));
}

QVariant Recordset::value(int ordinal) const
{
    return base(d).value(ordinal);
}

void Recordset::addNew()
{
    writable(d).addNew();
}

void Recordset::edit()
{
    writable(d).edit();
}

void Recordset::setValue(const QString &name, const QVariant &value)
{
    auto &t = writable(d);
    t.setValue(t.ordinal(name), value);
}

void Recordset::setValue(int ordinal, const QVariant &value)
{
    writable(d).setValue(ordinal, value);
}

void Recordset::update()
{
    writable(d).update();
}

void Recordset::cancelUpdate()
{
    writable(d).cancelUpdate();
}

void Recordset::deleteRecord()
{
    writable(d).deleteRecord();
}

EditMode Recordset::editMode() const
{
    auto &b = base(d);
    // SQL recordsets answer None instead of failing, since they never edit.
    return b.type() == RecordsetType::Table ? static_cast<detail::TableCursor &>(b).mode : EditMode::None;
}

Bookmark Recordset::bookmark() const
{
    return table(d).bookmark();
}

void Recordset::setBookmark(Bookmark mark)
{
    table(d).setBookmark(mark);
}

Bookmark Recordset::lastModified() const
{
    auto &t = table(d);
    // Fails until an update has run on this cursor. A failed update leaves the earlier value in
    // place.
    if (!t.hasLastModified)
        noCurrentRecord();
    return t.lastModified;
}

} // namespace dao
