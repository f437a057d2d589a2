// The special search over a generated 100,000-song catalogue against the same
// statement with the same parameters run on raw SQLite (same collation and
// LIKE), and the ratio of the two; "layer" is the database layer's share
// (the recordset opened and every value read). Not a test.
//   search_bench [FOLDER [CARRIERS]]   (default: a fresh temporary folder, 5000 carriers)
//   search_bench --help                the usage; writes nothing
#include "bench/command_line.h"
#include "catalogue/schema.h"
#include "platform/db/dao.h"
#include "platform/db/dao_internal.h"
#include "search/search_query.h"
#include "shared/taal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

// A global because main may replace it with the CARRIERS operand before fill reads it; songs total
// carriers times 20, e.g. 100,000 for the default 5000.
int carriers = 5000;
constexpr int kSongsPerCarrier = 20;

// Writes every row with SQL through the layer inside one transaction. The seed is fixed, so each
// run holds the same data.
void fill(dao::Database &db)
{
    QRandomGenerator random(2024);
    // Includes %, _, brackets and an apostrophe, which LIKE patterns and quoting treat specially,
    // and accented and ß forms for the collation to compare.
    static const QStringList words = {"liefde", "Zomer", "nacht", "Été", "blues", "Dans", "regen", "IJs", "zon", "wind",
                                      "Émile", "ABBA", "rose", "Straße", "100%", "my_song", "[Live]", "'t Is"};
    const auto word = [&] { return words.at(random.bounded(int(words.size()))); };
    db.beginTrans();
    // Makes 8 types and 20 places, matching bounded(8) and bounded(20) below so every carrier
    // refers to an existing row; types 0, 3 and 6 get no description.
    for (int t = 0; t < 8; ++t)
        db.execute(QStringLiteral("INSERT INTO \"Types\"(\"TypeNR\", \"TypeText\", \"Omschrijving\") VALUES(?, ?, ?)"),
                   {t, QStringLiteral("T%1").arg(t), t % 3 ? QVariant(word() + QLatin1String(" type")) : QVariant()});
    for (int p = 0; p < 20; ++p)
        db.execute(QStringLiteral("INSERT INTO \"Plaatsen\"(\"PlaatsNR\", \"PlaatsText\") VALUES(?, ?)"),
                   {p, QStringLiteral("Kast %1").arg(p)});
    for (int c = 0; c < carriers; ++c) {
        // Zero-padded, so text order equals numeric order: c = 42 gives CD-00042.
        const QString serie = QStringLiteral("CD-%1").arg(c, 5, 10, QLatin1Char('0'));
        // The price is null when c % 7 == 0 and the date when c % 5 == 0; the date is stored as a
        // number from 30000 to 38999.
        db.execute(QStringLiteral("INSERT INTO \"CdInfo\"(\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Prijs\", "
                                  "\"KoopDatum\", \"Reeks\", \"Multi\") VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                   {serie, word() + QLatin1Char(' ') + word(), random.bounded(8), random.bounded(20),
                    c % 7 ? QVariant(dao::currencyToStorage(random.bounded(5000) / 100.0)) : QVariant(),
                    c % 5 ? QVariant(double(30000 + random.bounded(9000))) : QVariant(), random.bounded(2) == 0,
                    random.bounded(2) == 0});
        // Sides 1 and 2 with numbers 1 to 10 each; songs s = 0, 9 and 18 get no time.
        for (int s = 0; s < kSongsPerCarrier; ++s)
            db.execute(QStringLiteral("INSERT INTO \"Klanto\"(\"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\", "
                                      "\"Tijd\") VALUES(?, ?, ?, ?, ?, ?)"),
                       {serie, 1 + s / 10, 1 + s % 10, word() + QLatin1Char(' ') + word(), word(),
                        s % 9 ? QVariant(random.bounded(600) / 86400.0) : QVariant()});
    }
    db.commitTrans();
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    // Opened read-only, with the SQL functions from dao::internal::registerFunctions added, so the
    // built statement runs unchanged on raw SQLite.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    dao::internal::registerFunctions(db);
    sqlite3_exec(db, "PRAGMA cache_size=-16000; PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    return db;
}

// Every row stepped and every column read, nothing kept.
qint64 rawRun(sqlite3 *db, const SearchStatement &st)
{
    sqlite3_stmt *s = nullptr;
    const QByteArray sql = st.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    // Binds each parameter by its QVariant type, a Bool as -1 for true and 0 for false, anything
    // else through toLongLong. The text bytes are temporary, so SQLITE_TRANSIENT has SQLite copy
    // them.
    for (int i = 0; i < st.params.size(); ++i) {
        const QVariant &v = st.params.at(i);
        if (v.isNull())
            sqlite3_bind_null(s, i + 1);
        else if (v.typeId() == QMetaType::QString)
            sqlite3_bind_text(s, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(s, i + 1, v.toDouble());
        else if (v.typeId() == QMetaType::Bool)
            sqlite3_bind_int64(s, i + 1, v.toBool() ? -1 : 0);
        else
            sqlite3_bind_int64(s, i + 1, v.toLongLong());
    }
    qint64 rows = 0;
    // Text columns are fetched so SQLite produces the text, as a reader would, but the pointer is
    // dropped. The row count is returned for the comparison.
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                sqlite3_column_text(s, c);
    }
    sqlite3_finalize(s);
    return rows;
}

// The search as the window runs it: statement, result rows and their cells.
qint64 searchRun(dao::Database &db, const SearchRows &rows)
{
    // Builds its own statement each call, so searchRun's time includes building the statement and
    // formatting the cells.
    const BuiltSearch built = BuildSearchStatement(rows, QStringLiteral("Ja"));
    const CellFormat format(QStringLiteral("Ja"), QStringLiteral("Nee"));
    qint64 cells = 0;
    for (const ResultRowData &r : ReadResultRows(db, *built.statement, format))
        cells += r.cells().size();
    // Each result row holds 14 cells, so the total divided by 14 is a row count comparable with
    // the other two: 2,800 cells are 200 rows.
    return cells / 14;
}

// The database layer's share: the recordset opened and every value read.
qint64 layerRun(dao::Database &db, const SearchStatement &st)
{
    // Runs the same SQL and parameters through openRecordset and reads columns 0 to 13, the 14
    // that a result row has.
    dao::Recordset rs = db.openRecordset(st.sql, st.params);
    qint64 rows = 0;
    for (; !rs.eof(); rs.moveNext()) {
        ++rows;
        for (int c = 0; c < 14; ++c)
            rs.value(c);
    }
    return rows;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// A search row with an operator and one or two texts; for one-text operators the second stays
// empty.
RowState textRow(int op, const QString &a, const QString &b = {})
{
    RowState s;
    s.op = op;
    s.text1 = a;
    s.text2 = b;
    return s;
}

// The catalogue's display texts do not matter here.
struct NoTexts final : TextSource {
    // Gives an empty text for every request, never nullopt.
    std::optional<QString> text(int, int) override { return QString(); }
};

} // namespace

const char kUsage[] = "usage: search_bench [FOLDER [CARRIERS]]   the catalogue (20 songs a carrier, default 5000\n"
                      "                                          carriers) in FOLDER, default a fresh temporary one\n"
                      "       search_bench --help                 this text\n";

int main(int argc, char **argv)
{
    const bench::CommandLine line = bench::ReadCommandLine(bench::ArgumentsOf(argc, argv), kUsage);
    if (line.exitCode)
        return *line.exitCode;
    const QStringList &args = line.operands;
    if (args.size() > 2)
        return bench::Refuse(kUsage);
    if (args.size() == 2) {
        // CARRIERS may be from 1 to 1 << 20 (1,048,576). It is stored in the global before fill
        // runs.
        const std::optional<int> n = bench::NumberOperand(args.at(1), 1, 1 << 20);
        if (!n)
            return bench::Refuse(kUsage);
        carriers = *n;
    }
    QCoreApplication app(argc, argv);
    // The text source is set before any catalogue or search work runs.
    setTextSource(std::make_shared<NoTexts>());
    QTemporaryDir temp;
    if (!temp.isValid() && args.isEmpty()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(temp.errorString()));
        return 2;
    }
    const QString folder = args.isEmpty() ? temp.path() : args.first();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/search.klt");
    // The raw connection reads a copy of its own: a file the program has open
    // is never opened beside its engine.
    const QString rawPath = folder + QStringLiteral("/search-raw.klt");
    dao::Workspace::deleteDatabaseFiles(path);
    dao::Workspace::deleteDatabaseFiles(rawPath);
    int failures = 0;
    try {
        // The filling connection sits in its own block so it is gone before the copy. QFile::copy
        // refuses a target that exists, which the deletion above rules out.
        CreateCatalogus(path);
        {
            dao::Database filled = dao::Workspace::defaultWorkspace().openDatabase(path);
            fill(filled);
        }
        if (!QFile::copy(path, rawPath)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(path));
            return 1;
        }
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        sqlite3 *raw = openRaw(rawPath);
        std::printf("SQLite %s, %d songs, %s\n", sqlite3_libversion(), carriers * kSongsPerCarrier, qPrintable(folder));

        struct Workload {
            const char *name;
            SearchRows rows;
        };
        QList<Workload> loads;
        // Each workload fills some SearchRows entries by index; an empty SearchRows is the search
        // with no condition.
        loads.append(Workload{"no condition", SearchRows{}});
        SearchRows like;
        like[1] = textRow(OpEqual, QStringLiteral("*é*"));
        loads.append(Workload{"performer = *é*", like});
        SearchRows mixed;
        mixed[0] = textRow(OpLikeEither, QStringLiteral("zon*"), QStringLiteral("*[live]"));
        mixed[2] = textRow(OpBetween, QStringLiteral("1"), QStringLiteral("2"));
        mixed[11] = textRow(OpLess, QStringLiteral("25.50"));
        loads.append(Workload{"song like either, side between, price <", mixed});
        SearchRows ordered;
        ordered[6] = textRow(OpBetween, QStringLiteral("e"), QStringLiteral("m"));
        // A date row sets op and both dates directly, since textRow fills only texts.
        ordered[13].op = OpOutside;
        ordered[13].date1 = QDate(1990, 1, 1);
        ordered[13].date2 = QDate(2010, 1, 1);
        loads.append(Workload{"title between (collation), date outside", ordered});

        for (const Workload &w : loads) {
            // Built once here for raw and layer, while searchRun builds its own each round.
            const SearchStatement st = *BuildSearchStatement(w.rows, QStringLiteral("Ja")).statement;
            double bestRaw = 1e18, bestSearch = 1e18, bestLayer = 1e18;
            qint64 nRaw = 0, nSearch = 0, nLayer = 0;
            // Best of three, with the three runners taking turns within each round, so none always
            // meets a cold cache.
            for (int round = 0; round < 3; ++round) {
                bestRaw = std::min(bestRaw, timed([&] { nRaw = rawRun(raw, st); }));
                bestLayer = std::min(bestLayer, timed([&] { nLayer = layerRun(db, st); }));
                bestSearch = std::min(bestSearch, timed([&] { nSearch = searchRun(db, w.rows); }));
            }
            // All three counts must agree. A mismatch prints search / layer / raw and counts as a
            // failure, but the timing line is still printed.
            if (nRaw != nSearch || nLayer != nSearch) {
                std::printf("different results: %lld / %lld / %lld\n", qlonglong(nSearch), qlonglong(nLayer),
                            qlonglong(nRaw));
                ++failures;
            }
            // The ratio compares the whole search with raw SQLite, not the layer's share.
            std::printf("%-44s %7lld rows   search %8.1f ms   layer %8.1f ms   raw %8.1f ms   ratio %.2f\n", w.name,
                        qlonglong(nSearch), bestSearch, bestLayer, bestRaw, bestSearch / bestRaw);
            std::fflush(stdout);
        }
        sqlite3_close(raw);
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
