// Runs the same work through the database layer and through raw SQLite prepared statements on
// an identical file (same schema, collation, checks and pragmas) and prints each ratio.
//   db_bench [FOLDER [ROWS]]   (default: a fresh temporary folder, 100,000 rows)
//   db_bench --help            the usage; writes nothing
#include "bench/command_line.h"
#include "platform/db/dao.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <functional>

namespace {

// One generated row, its fields in the column order createTable gives, which layerInsert relies on
// when it sets values by position 0 to 5.
struct Song {
    QString lied;
    QString uitvoerder;
    int zijde;
    int nr;
    double tijd;
    QString serie;
};

const char *const kFields[] = {"Lied", "Uitvoerder", "Zijde", "NR", "Tijd", "SerieNR"};

// Builds count rows from a fixed word list, so the same generator state always gives the same
// rows. The key (serie, zijde, nr) is unique because each serie covers 20 rows, side 1 then side
// 2, ten numbers each: for example i = 37 gives prefix plus 00001, zijde 2, nr 8. The unique
// Serie_Zijde_NR index depends on this.
QList<Song> makeSongs(int count, QRandomGenerator &random, const QString &prefix)
{
    static const QStringList words = {"liefde", "Zomer", "nacht", "Été", "blues", "Dans", "regen", "IJs", "zon", "wind"};
    QList<Song> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i) {
        Song s;
        s.lied = words.at(random.bounded(int(words.size()))) + QLatin1Char(' ') + words.at(random.bounded(int(words.size())));
        s.uitvoerder = words.at(random.bounded(int(words.size())));
        s.serie = QStringLiteral("%1%2").arg(prefix).arg(i / 20, 5, 10, QLatin1Char('0'));
        s.zijde = 1 + (i / 10) % 2;
        s.nr = 1 + i % 10;
        // Up to 599 seconds, kept as a fraction of a day: 600 seconds would be about 0.00694.
        s.tijd = random.bounded(600) / 86400.0;
        songs << s;
    }
    // Inserted out of key order, so index order and insertion order differ.
    for (qsizetype i = songs.size() - 1; i > 0; --i)
        songs.swapItemsAt(i, random.bounded(i + 1));
    return songs;
}

// Defines the table through the layer's schema API, so both files get identical columns, required
// and zero-length rules, and indexes. The raw file is made this way too, and only its rows are
// written with raw SQL.
void createTable(dao::Database &db, const QString &name)
{
    dao::TableDef t(name);
    auto field = [](const char *n, dao::DataType type, int size, bool required, bool zeroLength) {
        dao::Field f(QString::fromLatin1(n), type, size);
        f.required = required;
        f.allowZeroLength = zeroLength;
        return f;
    };
    t.appendField(field("Lied", dao::DataType::Text, 40, true, false));
    t.appendField(field("Uitvoerder", dao::DataType::Text, 40, false, true));
    t.appendField(field("Zijde", dao::DataType::Byte, 0, true, false));
    t.appendField(field("NR", dao::DataType::Integer, 0, true, false));
    t.appendField(field("Tijd", dao::DataType::Date, 0, false, false));
    t.appendField(field("SerieNR", dao::DataType::Text, 30, true, false));
    // The unique three-column key is the order rawWalk sorts by and the key rawSeeks looks up, so
    // both sides can go through an index.
    t.indexes << dao::Index("Serie_Zijde_NR", {"SerieNR", "Zijde", "NR"}, true) << dao::Index("Lied", {"Lied"});
    db.appendTableDef(t);
}

// --- raw SQLite, set up as the layer sets up its connections

int compareUtf8(void *collator, int n1, const void *s1, int n2, const void *s2)
{
    // Compares the UTF-8 bytes and lengths that SQLite passes, with no conversion to UTF-16 first.
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(static_cast<UCollator *>(collator), static_cast<const char *>(s1), n1,
                            static_cast<const char *>(s2), n2, &status);
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE the file must already exist; main has the layer create it before
    // this is called.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open("nl", &status);
    // At secondary strength accents count but case does not, so "zon" and "Zon" compare equal and
    // "Été" differs from "Ete".
    ucol_setStrength(c, UCOL_SECONDARY);
    // SQLite owns the collator from here on, and the destroy callback closes it when the
    // connection closes.
    sqlite3_create_collation_v2(db, "px_nl", SQLITE_UTF8, c, compareUtf8,
                                [](void *p) { ucol_close(static_cast<UCollator *>(p)); });
    // A negative cache_size is in KiB, so this gives a page cache of about 16 MB.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16000; PRAGMA temp_store=MEMORY", nullptr, nullptr,
                 nullptr);
    return db;
}

// A failed prepare ends the program with exit code 1, so callers never get a null statement.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    return s;
}

void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is destroyed when this function
    // returns.
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Turns a column into a QVariant the way a reader would see it, so the raw side pays a similar
// conversion cost. Integers are narrowed to int, and NULL or a blob gives an invalid QVariant
// whose string is empty.
QVariant columnValue(sqlite3_stmt *s, int i)
{
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return QVariant(int(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i)),
                                          sqlite3_column_bytes(s, i)));
    default:
        return QVariant();
    }
}

// Reuses one prepared statement for every row and resets it after each step. With transaction
// false, each step commits on its own, which is what the second timing measures.
void rawInsert(sqlite3 *db, const char *table, const QList<Song> &songs, bool transaction)
{
    const QByteArray sql = QByteArray("INSERT INTO \"") + table +
                           "\"(\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\", \"SerieNR\") VALUES(?, ?, ?, ?, ?, ?)";
    sqlite3_stmt *s = prepare(db, sql.constData());
    if (transaction)
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Song &song : songs) {
        bindText(s, 1, song.lied);
        bindText(s, 2, song.uitvoerder);
        sqlite3_bind_int(s, 3, song.zijde);
        sqlite3_bind_int(s, 4, song.nr);
        sqlite3_bind_double(s, 5, song.tijd);
        bindText(s, 6, song.serie);
        // Any failed step, such as a duplicate key refused by the unique index, ends the program.
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        sqlite3_reset(s);
    }
    if (transaction)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
}

// Reads every row in index-key order, with rowid breaking ties. It sums the text lengths of
// columns 1 to 6 and leaves rowid out. The sum does not depend on order, so it only checks that
// both walks read the same values.
qint64 rawWalk(sqlite3 *db)
{
    sqlite3_stmt *s = prepare(db, "SELECT rowid, \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\", \"SerieNR\" FROM "
                                  "\"Klanto\" ORDER BY \"SerieNR\", \"Zijde\", \"NR\", rowid");
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 1; i <= 6; ++i)
            sum += columnValue(s, i).toString().size();
    sqlite3_finalize(s);
    return sum;
}

// One full-key lookup per key. LIMIT 1 with rowid in the order takes the first match, as a seek
// would. Only Lied, column 1, is summed, matching layerSeeks.
qint64 rawSeeks(sqlite3 *db, const QList<Song> &keys)
{
    sqlite3_stmt *s = prepare(db, "SELECT rowid, \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\", \"SerieNR\" FROM "
                                  "\"Klanto\" WHERE \"SerieNR\" = ? AND \"Zijde\" = ? AND \"NR\" = ? "
                                  "ORDER BY \"SerieNR\", \"Zijde\", \"NR\", rowid LIMIT 1");
    qint64 sum = 0;
    for (const Song &k : keys) {
        bindText(s, 1, k.serie);
        sqlite3_bind_int(s, 2, k.zijde);
        sqlite3_bind_int(s, 3, k.nr);
        if (sqlite3_step(s) == SQLITE_ROW)
            sum += columnValue(s, 1).toString().size();
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return sum;
}

// --- the layer

void layerInsert(dao::Database &db, const QString &table, const QList<Song> &songs, bool transaction)
{
    dao::Recordset rs = db.openTable(table);
    if (transaction)
        db.beginTrans();
    for (const Song &song : songs) {
        rs.addNew();
        // Positions 0 to 5 assume the column order of createTable, Lied through SerieNR.
        rs.setValue(0, song.lied);
        rs.setValue(1, song.uitvoerder);
        rs.setValue(2, song.zijde);
        rs.setValue(3, song.nr);
        rs.setValue(4, song.tijd);
        rs.setValue(5, song.serie);
        rs.update();
    }
    if (transaction)
        db.commitTrans();
}

qint64 layerWalk(dao::Database &db)
{
    dao::Recordset rs = db.openTable(QStringLiteral("Klanto"));
    // With the index set, moveFirst and moveNext go in Serie_Zijde_NR order, the layer's side of
    // rawWalk's ORDER BY. Here value(0) is Lied, so indexes 0 to 5 line up with raw columns 1 to
    // 6.
    rs.setIndex(QStringLiteral("Serie_Zijde_NR"));
    qint64 sum = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        for (int i = 0; i < 6; ++i)
            sum += rs.value(i).toString().size();
    return sum;
}

qint64 layerSeeks(dao::Database &db, const QList<Song> &keys)
{
    dao::Recordset rs = db.openTable(QStringLiteral("Klanto"));
    rs.setIndex(QStringLiteral("Serie_Zijde_NR"));
    qint64 sum = 0;
    for (const Song &k : keys) {
        // Seeks with "=" on all three key parts; only when a row is found is its Lied length
        // counted.
        rs.seek(u"=", {k.serie, k.zijde, k.nr});
        if (!rs.noMatch())
            sum += rs.value(0).toString().size();
    }
    return sum;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Nanoseconds turned into milliseconds as a double, e.g. 1,500,000 ns gives 1.5 ms.
    return timer.nsecsElapsed() / 1e6;
}

void report(const QString &what, double layer, double raw)
{
    // A ratio above 1 means the layer was slower: 150 ms for the layer against 100 ms raw prints
    // 1.50.
    std::printf("%-44s layer %8.1f ms   raw %8.1f ms   ratio %.2f\n", qPrintable(what), layer, raw, layer / raw);
    std::fflush(stdout);
}

} // namespace

const char kUsage[] = "usage: db_bench [FOLDER [ROWS]]   the files (ROWS songs, at least 20, default 100000) in\n"
                      "                                  FOLDER, default a fresh temporary one\n"
                      "       db_bench --help             this text\n";

// Reads the command line before QCoreApplication exists. It then builds both files, times two ways
// of inserting and two ways of reading, and exits 1 if a checksum differs or the layer throws.
int main(int argc, char **argv)
{
    const bench::CommandLine line = bench::ReadCommandLine(bench::ArgumentsOf(argc, argv), kUsage);
    if (line.exitCode)
        return *line.exitCode;
    const QStringList &args = line.operands;
    if (args.size() > 2)
        return bench::Refuse(kUsage);
    // Without ROWS the default is 100,000; a ROWS given must be from 20 to 1 << 26 (67,108,864).
    const std::optional<int> rowsAsked = args.size() == 2 ? bench::NumberOperand(args.at(1), 20, 1 << 26) : 100000;
    if (!rowsAsked)
        return bench::Refuse(kUsage);
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // The temporary folder matters only when no FOLDER is given; with a FOLDER, a failure to make
    // it is ignored.
    if (!temp.isValid() && args.isEmpty()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(temp.errorString()));
        return 2;
    }
    const QString folder = args.isEmpty() ? temp.path() : args.first();
    QDir().mkpath(folder);
    const QString layerPath = folder + QStringLiteral("/layer.klt");
    const QString rawPath = folder + QStringLiteral("/raw.klt");
    // Files from an earlier run in the same folder are removed, so each run starts from empty
    // files.
    for (const QString &p : {layerPath, rawPath})
        dao::Workspace::deleteDatabaseFiles(p);

    const int rows = *rowsAsked;
    // With the fixed seed, the same ROWS always gives the same rows, keys and insert order.
    QRandomGenerator random(2024);
    const QList<Song> songs = makeSongs(rows, random, QStringLiteral("CD"));
    // Table Los gets rows/10 rows with prefix LP, for example 10,000 for the default 100,000.
    const QList<Song> single = makeSongs(rows / 10, random, QStringLiteral("LP"));
    QList<Song> keys;
    int failures = 0;
    // Every key is an existing row, drawn with repetition, so every seek should find a row.
    for (int i = 0; i < rows; ++i)
        keys << songs.at(random.bounded(int(songs.size())));

    try {
        dao::Database layer = dao::Workspace::defaultWorkspace().createDatabase(layerPath);
        {
            // Kept in its own block, so this Database object is gone before openRaw opens the same
            // file with SQLite directly.
            dao::Database rawSchema = dao::Workspace::defaultWorkspace().createDatabase(rawPath);
            createTable(rawSchema, QStringLiteral("Klanto"));
            createTable(rawSchema, QStringLiteral("Los"));
        }
        createTable(layer, QStringLiteral("Klanto"));
        createTable(layer, QStringLiteral("Los"));
        sqlite3 *raw = openRaw(rawPath);

        std::printf("SQLite %s, %s\n", sqlite3_libversion(), qPrintable(folder));
        // Raw runs first in each pair, and each side inserts the same songs into its own file.
        double r = timed([&] { rawInsert(raw, "Klanto", songs, true); });
        double l = timed([&] { layerInsert(layer, QStringLiteral("Klanto"), songs, true); });
        report(QStringLiteral("%1 rows added in one transaction").arg(rows), l, r);

        r = timed([&] { rawInsert(raw, "Los", single, false); });
        l = timed([&] { layerInsert(layer, QStringLiteral("Los"), single, false); });
        report(QStringLiteral("%1 rows added without a transaction").arg(rows / 10), l, r);

        // Reading work: best of three, alternating, so both meet the same cache state.
        double bestRaw = 1e18, bestLayer = 1e18;
        qint64 checkRaw = 0, checkLayer = 0;
        for (int round = 0; round < 3; ++round) {
            bestRaw = std::min(bestRaw, timed([&] { checkRaw = rawWalk(raw); }));
            bestLayer = std::min(bestLayer, timed([&] { checkLayer = layerWalk(layer); }));
        }
        // Equal sums show that both sides read the same data. A mismatch is counted as a failure,
        // but its timing is still reported; the values print in layer / raw order.
        if (checkRaw != checkLayer) {
            std::printf("walks read different data: %lld / %lld\n", qlonglong(checkLayer), qlonglong(checkRaw));
            ++failures;
        }
        report(QStringLiteral("walk over %1 rows in index order").arg(rows), bestLayer, bestRaw);

        bestRaw = bestLayer = 1e18;
        for (int round = 0; round < 3; ++round) {
            bestRaw = std::min(bestRaw, timed([&] { checkRaw = rawSeeks(raw, keys); }));
            bestLayer = std::min(bestLayer, timed([&] { checkLayer = layerSeeks(layer, keys); }));
        }
        if (checkRaw != checkLayer) {
            std::printf("seeks read different data: %lld / %lld\n", qlonglong(checkLayer), qlonglong(checkRaw));
            ++failures;
        }
        report(QStringLiteral("%1 seeks \"=\" by random full key").arg(rows), bestLayer, bestRaw);
        sqlite3_close(raw);
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Exits 1 if any check failed, even though every timing was printed.
    return failures == 0 ? 0 : 1;
}
