// Times the program's heavy paths on collector-scale catalogues against the
// plain SQL that gives the same rows, run raw on SQLite in the same process on
// the same file, and prints their ratio and the peak memory of each path, with
// the resident size it leaves behind and what of that the program still holds.
//   catalogue_bench FILE...   (a missing small.klt, large.klt or huge.klt is made first)
//   catalogue_bench --help    the usage; writes nothing
// CATALOGUE_BENCH_PATHS, CATALOGUE_BENCH_FILES and CATALOGUE_BENCH_TRIM: see
// wanted(), the exports and resetPeak().
// Runs headless: QT_QPA_PLATFORM=offscreen unless set otherwise.

#include "bench/catalogue_maker.h"
#include "bench/command_line.h"

#include "catalogue/catalogue.h"
#include "catalogue/schema.h"
#include "exchange/catalogue_import.h"
#include "exchange/csv_dialect.h"
#include "exchange/csv_export.h"
#include "exchange/exchange_row.h"
#include "exchange/imports.h"
#include "exchange/workbook_export.h"
#include "platform/db/dao_internal.h"
#include "platform/tabs/page_control.h"
#include "platform/ui/message_service.h"
#include "search/search_window.h"
#include "linvo/frm_linvo.h"
#include "linvo/linvo_module.h"
#include "main_window/alphabet_trees.h"
#include "main_window/first_display.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/text/collation.h"
#include "platform/treeview/tree_view.h"
#include "shared/taal_file.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <sys/resource.h>
#include <functional>

#include <malloc.h>

namespace {

// What went wrong on the way: a path that did not do its work makes the run
// fail (exit 1), so a run in the test suite tells it.
int failures = 0;

void failed(const QString &what)
{
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
}

// --- memory

// The resident size now, in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Starts a new peak: the kernel forgets the highest resident size so far.
// CATALOGUE_BENCH_TRIM=1 first hands the allocator's freed memory back, so a
// peak is the path's own, not raised by what earlier paths left behind.
void resetPeak()
{
    static const bool trim = qEnvironmentVariableIntValue("CATALOGUE_BENCH_TRIM") != 0;
    if (trim) {
        QElapsedTimer t;
        t.start();
        const double before = residentMb();
        malloc_trim(0);
        std::fprintf(stderr, "    trim: %.0f MB to %.0f MB in %.1f ms\n", before, residentMb(), t.nsecsElapsed() / 1e6);
    }
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The highest resident size since the last reset, in MB.
double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// What the program still holds from the allocator, in MB. Beside the resident
// size it tells memory kept alive from memory freed but not given back.
double heldMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

// CATALOGUE_BENCH_PATHS=search,csv-import runs only those paths (and what
// they need); unset runs every path. Names: list, trees, performer, carrier,
// search, csv-export, workbook-export, csv-import, workbook-import,
// catalogue-import, compaction, linvo.
bool wanted(const char *key)
{
    static const QStringList only = QString::fromLocal8Bit(qgetenv("CATALOGUE_BENCH_PATHS"))
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
    return only.isEmpty() || only.contains(QLatin1String(key));
}

// --- raw SQLite on the same file, with the same comparison of texts

int compareUtf8(void *collator, int n1, const void *s1, int n2, const void *s2)
{
    return static_cast<const platform::text::Collator *>(collator)->compareUtf8(
        static_cast<const char *>(s1), n1, static_cast<const char *>(s2), n2);
}

class Raw {
public:
    explicit Raw(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        dao::internal::registerFunctions(db_);
        sqlite3_create_collation_v2(db_, "px_nl", SQLITE_UTF8, new platform::text::Collator(QStringLiteral("nl")),
                                    compareUtf8,
                                    [](void *p) { delete static_cast<platform::text::Collator *>(p); });
    }
    ~Raw() { sqlite3_close_v2(db_); }
    sqlite3 *handle() const { return db_; }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    // Runs sql and reads every value of every row as the program would
    // (texts decoded); returns the number of rows.
    qint64 rows(const char *sql, const QList<QByteArray> &params = {})
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sql: %s\n  %s\n", sqlite3_errmsg(db_), sql);
            std::exit(1);
        }
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(s, i + 1, params.at(i).constData(), int(params.at(i).size()), SQLITE_TRANSIENT);
        qint64 n = 0;
        QString sink;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++n;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    sink = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                             sqlite3_column_bytes(s, c));
                else
                    sqlite3_column_double(s, c);
            }
        }
        sqlite3_finalize(s);
        return n;
    }
    // Runs a statement with values as the database layer binds them.
    qint64 rowsOf(const QString &sql, const QVariantList &params)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db_));
            std::exit(1);
        }
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params.at(i);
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
        qint64 n = 0;
        QString sink;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++n;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                if (sqlite3_column_type(s, c) == SQLITE_TEXT)
                    sink = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                             sqlite3_column_bytes(s, c));
        }
        sqlite3_finalize(s);
        return n;
    }
    void exec(const QByteArray &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sql: %s\n", error);
            sqlite3_free(error);
        }
    }
    QString text(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        QString t;
        if (sqlite3_step(s) == SQLITE_ROW)
            t = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return t;
    }

private:
    sqlite3 *db_ = nullptr;
};

// The carriers list's rows: carrier, type and place names, song figures.
const char *const kCarriersSql =
    "SELECT c.\"Titel\", c.\"SerieNR\", t.\"TypeText\", c.\"Reeks\", c.\"Multi\", c.\"Prijs\", p.\"PlaatsText\","
    " c.\"KoopDatum\", a.n, a.tijdsom, a.zonder, a.zijden FROM \"CdInfo\" c"
    " LEFT JOIN \"Types\" t ON t.\"TypeNR\" = c.\"TypeNR\" LEFT JOIN \"Plaatsen\" p ON p.\"PlaatsNR\" = c.\"PlaatsNR\""
    " LEFT JOIN (SELECT \"SerieNR\", count(*) AS n, sum(\"Tijd\") AS tijdsom,"
    " sum(CASE WHEN \"Tijd\" = 0 THEN 1 ELSE 0 END) AS zonder, count(DISTINCT \"Zijde\") AS zijden"
    " FROM \"Klanto\" GROUP BY \"SerieNR\") a ON a.\"SerieNR\" = c.\"SerieNR\"";

const char *const kSongsOfCarrierSql = "SELECT \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\" FROM \"Klanto\""
                                       " WHERE \"SerieNR\" = ? ORDER BY \"Zijde\", \"NR\"";

// --- one line of figures

struct Figures {
    explicit Figures(QString name) : path(std::move(name)) {}
    QString path;
    double programMs = 0;
    double sqlMs = 0;
    double peak = 0;
    double resident = 0;
    double held = 0;
    QString note;

    // The path is over: its peak, and what it leaves behind.
    void measure()
    {
        peak = peakMb();
        leftBehind();
    }
    void leftBehind()
    {
        resident = residentMb();
        held = heldMb();
    }
};

void print(const Figures &f)
{
    const double ratio = f.sqlMs > 0 ? f.programMs / f.sqlMs : 0;
    std::printf("  %-34s %10.1f %10.1f %8.1fx %9.0f %9.0f %9.0f  %s\n", qPrintable(f.path), f.programMs, f.sqlMs,
                ratio, f.peak, f.resident, f.held, qPrintable(f.note));
    std::fflush(stdout);
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The group of an alphabet tree with the most names, and those names' count.
std::pair<QString, int> largestGroup(Raw &raw, const char *field)
{
    Q_UNUSED(raw);
    dao::Recordset names = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT DISTINCT upper(trim(\"%1\")) FROM \"Klanto\"").arg(QLatin1String(field)));
    QHash<QString, int> groups;
    for (; !names.eof(); names.moveNext())
        ++groups[AlphabetGroup(names.value(0).toString())];
    QString best;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (!it.key().isEmpty() && (best.isEmpty() || it.value() > groups.value(best)))
            best = it.key();
    return {best, groups.value(best)};
}

// The plain SQL of one letter: the names between it and the next letter in
// the catalogue's order (an accented initial files under its base letter).
qint64 letterSql(Raw &raw, const char *field, const QString &group)
{
    const QByteArray f(field);
    if (group.size() == 1 && group.at(0) < QLatin1Char('Z')) {
        const QByteArray from = group.toUtf8();
        const QByteArray to(1, char(group.at(0).unicode() + 1));
        return raw.rows(("SELECT \"" + f + "\" FROM \"Klanto\" WHERE \"" + f + "\" >= ? AND \"" + f +
                         "\" < ? GROUP BY \"" + f + "\"")
                            .constData(),
                        {from, to});
    }
    return raw.rows(("SELECT \"" + f + "\" FROM \"Klanto\" WHERE \"" + f + "\" >= ? GROUP BY \"" + f + "\"").constData(),
                    {group.toUtf8()});
}

// Every message answered with OK and shown on stderr; no question asked.
class QuietAnswers final : public platform::MessageHandler {
public:
    int message(const platform::MessageRequest &request) override
    {
        std::fprintf(stderr, "    message: %s\n", qPrintable(request.text.simplified().left(160)));
        return platform::vbOK;
    }
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
};

// A new empty catalogue opened as the program's, shown in the window.
void openEmptyCatalogue(FRMKlanto &window, const QString &path)
{
    CloseCatalogus();
    QFile::remove(path);
    CreateCatalogus(path);
    CatalogusFile = path;
    if (!OpenCatalogus())
        failed(QStringLiteral("the empty catalogue did not open"));
    LoadCatalogueView(window);
    settle();
}

qint64 countOf(const QString &table)
{
    dao::Recordset rs =
        OpenCatalogusDB().openRecordset(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    return rs.eof() ? 0 : rs.value(0).toLongLong();
}

// The sqlite3 shell's import of a comma-separated file into a new table of
// as many columns as its first line (or into the table schema makes, named
// t); milliseconds, -1 when the shell failed.
double shellImport(const QString &csv, const QString &db, const QString &schema = QString())
{
    QFile f(csv);
    int columns = 0;
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray line = f.readLine();
        bool quoted = false;
        columns = 1;
        for (char ch : line) {
            if (ch == '"')
                quoted = !quoted;
            else if (ch == ',' && !quoted)
                ++columns;
        }
    }
    QStringList names;
    for (int c = 1; c <= columns; ++c)
        names << QStringLiteral("c%1").arg(c);
    QFile::remove(db);
    QProcess shell;
    const QStringList args{db, schema.isEmpty() ? QStringLiteral("CREATE TABLE t(%1)").arg(names.join(QLatin1Char(',')))
                                                : schema,
                           QStringLiteral(".import --csv %1 t").arg(csv)};
    QElapsedTimer t;
    t.start();
    shell.start(QStringLiteral("sqlite3"), args);
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        std::fprintf(stderr, "    sqlite3: %s\n", shell.readAllStandardError().left(300).constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

// CPU time of this process, and of its children waited for: on a shared
// machine steadier than the clock on the wall.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double childCpuMs()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// The exchange file's rows in one table with the columns, the song and the
// title indexes of the catalogue, under the shell's own case-blind collation.
const char *const kIndexedImportSchema =
    "CREATE TABLE t(Lied TEXT COLLATE NOCASE, Uitvoerder TEXT COLLATE NOCASE, Zijde INTEGER, NR INTEGER,"
    " Titel TEXT COLLATE NOCASE, SerieNR TEXT COLLATE NOCASE, Tijd, TypeText TEXT COLLATE NOCASE,"
    " PlaatsText TEXT COLLATE NOCASE, KoopDatum);"
    " CREATE INDEX t_lied ON t(Lied, Uitvoerder, SerieNR); CREATE INDEX t_uitv ON t(Uitvoerder, Lied, SerieNR);"
    " CREATE INDEX t_serie ON t(SerieNR); CREATE INDEX t_szn ON t(SerieNR, Zijde, NR); CREATE INDEX t_titel ON t(Titel)";

// The exchange file stored into an empty catalogue by plain prepared INSERTs
// on a raw connection, in one transaction: carriers, types and places once
// each, every song; the file read and split as the program does. Milliseconds.
double rawCsvInsert(const QString &csv, const QString &target)
{
    QFile::remove(target);
    CreateCatalogus(target);
    QElapsedTimer t;
    t.start();
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QStringList records = SplitCsvRecords(DecodeExchangeText(file.readAll()));
    Raw to(target);
    sqlite3 *db = to.handle();
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
        return s;
    };
    auto text = [](sqlite3_stmt *s, int i, const QString &v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    };
    auto optional = [](sqlite3_stmt *s, int i, const std::optional<double> &v) {
        if (v)
            sqlite3_bind_double(s, i, *v);
        else
            sqlite3_bind_null(s, i);
    };
    auto done = [&](sqlite3_stmt *s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(s);
    };
    sqlite3_stmt *type = prepare("INSERT OR IGNORE INTO \"Types\"(\"TypeNR\", \"TypeText\") VALUES(?, ?)");
    sqlite3_stmt *typeNr = prepare("SELECT \"TypeNR\" FROM \"Types\" WHERE \"TypeText\" = ?");
    sqlite3_stmt *place = prepare("INSERT OR IGNORE INTO \"Plaatsen\"(\"PlaatsNR\", \"PlaatsText\") VALUES(?, ?)");
    sqlite3_stmt *placeNr = prepare("SELECT \"PlaatsNR\" FROM \"Plaatsen\" WHERE \"PlaatsText\" = ?");
    sqlite3_stmt *carrier = prepare("INSERT INTO \"CdInfo\"(\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Multi\","
                                    " \"Reeks\", \"KoopDatum\") VALUES(?, ?, ?, ?, 0, 0, ?)");
    sqlite3_stmt *song = prepare("INSERT INTO \"Klanto\"(\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\", \"SerieNR\")"
                                 " VALUES(?, ?, ?, ?, ?, ?)");
    auto numberOf = [&](sqlite3_stmt *insert, sqlite3_stmt *select, QHash<QString, qint64> &known, const QString &name) {
        if (const auto it = known.constFind(name); it != known.constEnd())
            return *it;
        sqlite3_bind_int64(insert, 1, 1000 + known.size());
        text(insert, 2, name);
        done(insert);
        text(select, 1, name);
        const qint64 n = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : 0;
        sqlite3_reset(select);
        known.insert(name, n);
        return n;
    };
    QHash<QString, qint64> types, places;
    QSet<QString> series;
    to.exec("BEGIN IMMEDIATE");
    for (const QString &record : records) {
        const CsvFields split = SplitCsvFields(record);
        if (!split.complete || split.fields.size() < 10)
            continue;
        const QStringList &f = split.fields;
        const QString serie = f.at(5).toUpper();
        const qint64 typeNumber = numberOf(type, typeNr, types, f.at(7).toUpper());
        if (!series.contains(serie)) {
            series.insert(serie);
            const qint64 placeNumber = numberOf(place, placeNr, places, f.at(8));
            text(carrier, 1, serie);
            text(carrier, 2, f.at(4));
            sqlite3_bind_int64(carrier, 3, typeNumber);
            sqlite3_bind_int64(carrier, 4, placeNumber);
            optional(carrier, 5, ParseDatum(f.at(9)));
            done(carrier);
        }
        text(song, 1, f.at(0));
        text(song, 2, f.at(1));
        sqlite3_bind_int64(song, 3, NumericValue(f.at(2)));
        sqlite3_bind_int64(song, 4, NumericValue(f.at(3)));
        optional(song, 5, ParseTijd(f.at(6)).value_or(0.0));
        text(song, 6, serie);
        done(song);
    }
    to.exec("COMMIT");
    for (sqlite3_stmt *s : {type, typeNr, place, placeNr, carrier, song})
        sqlite3_finalize(s);
    return t.nsecsElapsed() / 1e6;
}

void benchCatalogue(const QString &path, const QString &binDir)
{
    const QFileInfo info(path);
    QTemporaryDir work;
    if (!work.isValid())
        throw std::runtime_error("no temporary folder: " + work.errorString().toStdString());
    // Every path works on a copy, so the catalogue stays as made.
    const QString copy = QDir(work.path()).absoluteFilePath(info.fileName());
    QFile::copy(path, copy);
    // The plain SQL reads a copy of its own: the program refuses a file this
    // process has open beside its engine, and closing such a descriptor
    // would drop the engine's locks on it.
    const QString rawCopy = QDir(work.path()).absoluteFilePath(QStringLiteral("raw-") + info.fileName());
    QFile::copy(path, rawCopy);
    QDir::setCurrent(work.path());

    Raw raw(rawCopy);
    std::printf("\n%s: %s carriers, %s songs, %.0f MB\n", qPrintable(info.fileName()),
                qPrintable(raw.text("SELECT count(*) FROM \"CdInfo\"")),
                qPrintable(raw.text("SELECT count(*) FROM \"Klanto\"")), info.size() / 1048576.0);
    std::printf("  %-34s %10s %10s %9s %9s %9s %9s\n", "path", "program ms", "SQL ms", "ratio", "peak MB", "after MB",
                "held MB");

    auto window = std::make_unique<FRMKlanto>();
    window->resize(1200, 800);
    window->show();
    settle();

    // Opening with the check, to the first filled window. Its plain SQL: the
    // rows the first window shows (carriers, the first carrier's songs, types, places).
    {
        Figures f{QStringLiteral("open with check to first window")};
        resetPeak();
        double openMs = 0;
        bool opened = false;
        f.programMs = timeMs([&] {
            CatalogusFile = copy;
            openMs = timeMs([&] { opened = OpenCatalogus(); });
            LoadCatalogueView(*window);
            settle();
        });
        f.measure();
        // The rest is the first window's lists.
        if (!opened) {
            failed(QStringLiteral("the catalogue did not open"));
            return;
        }
        f.note = QStringLiteral("opening %1 ms").arg(openMs, 0, 'f', 1);
        const QByteArray first = CurSerieNR.toUtf8();
        f.sqlMs = timeMs([&] {
            raw.rows(kCarriersSql);
            raw.rows(kSongsOfCarrierSql, {first});
            raw.rows("SELECT * FROM \"Types\" ORDER BY \"TypeText\"");
            raw.rows("SELECT * FROM \"Plaatsen\" ORDER BY \"PlaatsText\"");
        });
        print(f);
    }

    // The check alone (the opening above ran it once too); it never touches the open catalogue.
    if (wanted("open")) {
        Figures f{QStringLiteral("  the check alone (x5)")};
        f.programMs = timeMs([&] {
            for (int i = 0; i < 5; ++i)
                if (!CheckCatalogus(copy))
                    failed(QStringLiteral("the catalogue failed its check"));
        });
        print(f);
    }

    // The carriers list, sorted as the window keeps it.
    if (wanted("list")) {
        Figures f{QStringLiteral("carriers list")};
        resetPeak();
        f.programMs = timeMs([&] {
            window->VulTitelLijst();
            settle();
        });
        f.measure();
        qint64 rows = 0;
        f.sqlMs = timeMs([&] { rows = raw.rows(kCarriersSql); });
        f.note = QStringLiteral("%1 rows").arg(window->Titels->rowCount());
        if (rows != window->Titels->rowCount()) {
            f.note += QStringLiteral(" (SQL %1)").arg(rows);
            failed(QStringLiteral("the carriers list and its SQL differ"));
        }
        print(f);
    }

    // The largest letter of each alphabet tree.
    const struct {
        const char *name;
        const char *field;
        platform::TreeView *tree;
    } trees[] = {{"performer tree, letter", "Uitvoerder", window->TreePerformer},
                 {"title tree, letter", "Lied", window->TreeSongs}};
    for (const auto &t : trees) {
        if (!wanted("trees"))
            break;
        const auto [group, names] = largestGroup(raw, t.field);
        Figures f{QString::fromLatin1(t.name) + QLatin1Char(' ') + group};
        QTreeWidgetItem *node = t.tree->node(GroupKey(group));
        if (!node)
            continue;
        const auto click = [&] {
            if (t.tree == window->TreePerformer)
                window->TreePerformer_NodeClick(node);
            else
                window->TreeSongs_NodeClick(node);
        };
        if (node->childCount() > 0) // a filled group empties on a click
            click();
        resetPeak();
        f.programMs = timeMs([&] {
            click();
            settle();
        });
        f.measure();
        qint64 rows = 0;
        f.sqlMs = timeMs([&] { rows = letterSql(raw, t.field, group); });
        f.note = QStringLiteral("%1 names (SQL %2)").arg(node->childCount()).arg(rows);
        print(f);
    }

    // The songs of the performer with the most songs (a name in the performer tree).
    if (wanted("performer")) {
        const QString busiest = raw.text("SELECT \"Uitvoerder\" FROM \"Klanto\" GROUP BY \"Uitvoerder\""
                                         " ORDER BY count(*) DESC LIMIT 1");
        QTreeWidgetItem *group = window->TreePerformer->node(GroupKey(AlphabetGroup(busiest)));
        if (group && group->childCount() == 0)
            window->TreePerformer_NodeClick(group);
        QTreeWidgetItem *name = window->TreePerformer->node(NameKey(busiest));
        if (name) {
            Figures f{QStringLiteral("songs of the busiest performer")};
            resetPeak();
            f.programMs = timeMs([&] {
                window->TreePerformer_NodeClick(name);
                settle();
            });
            f.measure();
            f.sqlMs = timeMs([&] {
                raw.rows("SELECT k.\"Lied\", c.\"Titel\", k.\"NR\", k.\"Zijde\", k.\"SerieNR\", k.\"Tijd\", t.\"TypeText\""
                         " FROM \"Klanto\" k LEFT JOIN \"CdInfo\" c ON c.\"SerieNR\" = k.\"SerieNR\""
                         " LEFT JOIN \"Types\" t ON t.\"TypeNR\" = c.\"TypeNR\""
                         " WHERE upper(trim(k.\"Uitvoerder\")) = upper(?) ORDER BY k.\"Lied\"",
                         {busiest.toUtf8()});
            });
            f.note = QStringLiteral("%1 songs").arg(window->ListPerformers->rowCount());
            print(f);
        }
    }

    // The songs of one carrier, for 200 carriers of the most songs.
    if (wanted("carrier")) {
        QList<QByteArray> series;
        {
            dao::Recordset rs = OpenCatalogusDB().openRecordset(
                QStringLiteral("SELECT \"SerieNR\" FROM \"Klanto\" GROUP BY \"SerieNR\" ORDER BY count(*) DESC LIMIT 200"));
            for (; !rs.eof(); rs.moveNext())
                series << rs.value(0).toString().toUtf8();
        }
        Figures f{QStringLiteral("songs of one carrier (x%1)").arg(series.size())};
        resetPeak();
        f.programMs = timeMs([&] {
            for (const QByteArray &s : series)
                window->VulPlaatLijst(QString::fromUtf8(s));
            settle();
        });
        f.measure();
        // The fill shows the carrier's title above its songs: both rows are read.
        f.sqlMs = timeMs([&] {
            for (const QByteArray &s : series) {
                raw.rows("SELECT \"SerieNR\", \"Titel\" FROM \"CdInfo\" WHERE \"SerieNR\" = ?", {s});
                raw.rows(kSongsOfCarrierSql, {s});
            }
        });
        f.note = QStringLiteral("%1 songs last").arg(window->Plaat->rowCount());
        print(f);
    }

    // The special search: songs whose title sorts before the one a third of
    // the way down, query and result list.
    if (wanted("search")) {
        const QByteArray third = raw.text("SELECT \"Lied\" FROM \"Klanto\" ORDER BY \"Lied\" LIMIT 1 OFFSET"
                                          " (SELECT count(*) / 3 FROM \"Klanto\")").toUtf8();
        SearchRows rows;
        rows[0].op = OpLess;
        rows[0].text1 = QString::fromUtf8(third);
        Figures f{QStringLiteral("special search, a third")};
        auto searchWindow = std::make_unique<frmZoekSpeciaal>(*window);
        frmZoekSpeciaal &search = *searchWindow;
        search.show();
        settle();
        search.setRowValues(rows);
        search.Combo1[1]->setCurrentIndex(OpLess);
        resetPeak();
        f.programMs = timeMs([&] {
            search.ButtonZoek();
            settle();
        });
        f.peak = peakMb();
        const BuiltSearch built = BuildSearchStatement(search.rowState(), GetTaalTekst({101}));
        qint64 n = 0;
        if (built.statement)
            f.sqlMs = timeMs([&] { n = raw.rowsOf(built.statement->sql, built.statement->params); });
        f.note = QStringLiteral("%1 rows (SQL %2)").arg(search.ListView1->rowCount()).arg(n);
        if (!built.statement || search.ListView1->rowCount() != n)
            failed(QStringLiteral("the special search and its SQL differ"));
        search.BottonStop();
        // What stays once the window is gone.
        searchWindow.reset();
        settle();
        f.leftBehind();
        print(f);
    }

    // Exports of every carrier's songs from the carriers page.
    // CATALOGUE_BENCH_FILES=DIR keeps the exported files there, and an import
    // alone takes them from there when they exist, so its peak is its own.
    const QString files = QString::fromLocal8Bit(qgetenv("CATALOGUE_BENCH_FILES"));
    const QDir exports(files.isEmpty() ? work.path() : files);
    const QString csv = exports.absoluteFilePath(QStringLiteral("all.csv"));
    const QString xlsx = exports.absoluteFilePath(QStringLiteral("part.xlsx"));
    qint64 workbookSongs = 0;
    {
        window->Tab->setCurrentPage(1);
        settle();
        // One selection range: row by row, the selection model's work grows with the square.
        const auto selectTop = [&](int rows) {
            QTreeWidget *list = window->Titels;
            list->clearSelection();
            if (rows > 0)
                list->selectionModel()->select(
                    QItemSelection(list->model()->index(0, 0), list->model()->index(rows - 1, 0)),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        if (wanted("csv-export") || (wanted("csv-import") && !QFile::exists(csv))) {
            QFile::remove(csv);
            selectTop(window->Titels->rowCount());
            Figures f{QStringLiteral("CSV export, every carrier")};
            resetPeak();
            f.programMs = timeMs([&] { ExportCsv(csv); });
            f.measure();
            f.sqlMs = timeMs([&] {
                raw.rows("SELECT k.\"Lied\", k.\"Uitvoerder\", k.\"Zijde\", k.\"NR\", k.\"Tijd\", c.\"SerieNR\","
                         " c.\"Titel\", t.\"TypeText\", p.\"PlaatsText\", c.\"Prijs\", c.\"KoopDatum\", c.\"Multi\","
                         " c.\"Reeks\" FROM \"CdInfo\" c JOIN \"Klanto\" k ON k.\"SerieNR\" = c.\"SerieNR\""
                         " LEFT JOIN \"Types\" t ON t.\"TypeNR\" = c.\"TypeNR\""
                         " LEFT JOIN \"Plaatsen\" p ON p.\"PlaatsNR\" = c.\"PlaatsNR\"");
            });
            f.note = QStringLiteral("%1 MB written, SQL: the joined rows").arg(QFileInfo(csv).size() / 1048576.0, 0, 'f', 1);
            print(f);
        }

        // The workbook holds at most 65,536 rows: the carriers that fit.
        if (wanted("workbook-export") || (wanted("workbook-import") && !QFile::exists(xlsx))) {
            QFile::remove(xlsx);
            QHash<QString, qint64> songsOf;
            {
                dao::Recordset rs = OpenCatalogusDB().openRecordset(
                    QStringLiteral("SELECT \"SerieNR\", count(*) FROM \"Klanto\" GROUP BY \"SerieNR\""));
                for (; !rs.eof(); rs.moveNext())
                    songsOf[rs.value(0).toString().toUpper()] += rs.value(1).toLongLong();
            }
            qint64 songs = 0;
            int taken = 0;
            for (; taken < window->Titels->rowCount(); ++taken) {
                const qint64 n = songsOf.value(window->Titels->text(taken, 1).toUpper());
                if (songs + n >= 60000)
                    break;
                songs += n;
            }
            selectTop(taken);
            workbookSongs = songs;
            Figures x{QStringLiteral("workbook export, %1 songs").arg(songs)};
            resetPeak();
            x.programMs = timeMs([&] { ExportXls(xlsx); });
            x.measure();
            x.note = QStringLiteral("no SQL counterpart; %1 MB").arg(QFileInfo(xlsx).size() / 1048576.0, 0, 'f', 1);
            print(x);
        }
    }

    // Imports into a new empty catalogue.
    SetLogShower([](const QString &, const QStringList &entries) {
        std::fprintf(stderr, "    import log: %lld entries\n", qlonglong(entries.size()));
    });
    const QString target = QDir(work.path()).absoluteFilePath(QStringLiteral("target.klt"));
    if (wanted("csv-import")) {
        openEmptyCatalogue(*window, target);
        Figures f{QStringLiteral("CSV import, every song")};
        resetPeak();
        double cpu = cpuMs();
        f.programMs = timeMs([&] { ImportCsv(csv); });
        const double programCpu = cpuMs() - cpu;
        f.measure();
        double child = childCpuMs();
        f.sqlMs = shellImport(csv, QDir(work.path()).absoluteFilePath(QStringLiteral("shell.db")));
        const double shellCpu = childCpuMs() - child;
        f.note = QStringLiteral("%1 songs stored; SQL: sqlite3 .import").arg(countOf(QStringLiteral("Klanto")));
        print(f);
        // Two nearer floors: the shell's import into indexed columns, and the
        // program's own rows by prepared INSERTs.
        Figures indexed{QStringLiteral("  against .import, indexed")};
        indexed.programMs = f.programMs;
        child = childCpuMs();
        indexed.sqlMs = shellImport(csv, QDir(work.path()).absoluteFilePath(QStringLiteral("shell-indexed.db")),
                                    QString::fromLatin1(kIndexedImportSchema));
        const double indexedCpu = childCpuMs() - child;
        indexed.note = QStringLiteral("SQL: sqlite3 .import into 5 NOCASE indexes");
        print(indexed);
        CloseCatalogus();
        Figures inserts{QStringLiteral("  against INSERTs, real schema")};
        inserts.programMs = f.programMs;
        cpu = cpuMs();
        inserts.sqlMs = rawCsvInsert(csv, QDir(work.path()).absoluteFilePath(QStringLiteral("raw-insert.klt")));
        const double insertsCpu = cpuMs() - cpu;
        {
            Raw check(QDir(work.path()).absoluteFilePath(QStringLiteral("raw-insert.klt")));
            inserts.note = QStringLiteral("SQL: %1 songs by prepared INSERTs, one transaction")
                               .arg(check.text("SELECT count(*) FROM \"Klanto\""));
        }
        print(inserts);
        std::printf("    CPU ms: program %.0f; .import %.0f (%.1fx), indexed %.0f (%.1fx), INSERTs %.0f (%.1fx)\n",
                    programCpu, shellCpu, programCpu / shellCpu, indexedCpu, programCpu / indexedCpu, insertsCpu,
                    programCpu / insertsCpu);
    }
    if (wanted("workbook-import")) {
        openEmptyCatalogue(*window, target);
        Figures f{workbookSongs > 0 ? QStringLiteral("workbook import, %1 songs").arg(workbookSongs)
                                     : QStringLiteral("workbook import")};
        resetPeak();
        f.programMs = timeMs([&] { ImportXls(xlsx); });
        f.measure();
        f.note = QStringLiteral("%1 songs stored; no SQL counterpart").arg(countOf(QStringLiteral("Klanto")));
        print(f);
    }
    if (wanted("catalogue-import")) {
        openEmptyCatalogue(*window, target);
        Figures f{QStringLiteral("catalogue import, every row")};
        resetPeak();
        MdbImportCount count;
        f.programMs = timeMs([&] {
            std::optional<SourceCatalogue> source = OpenSourceCatalogue(copy);
            if (source)
                count = MergeFromCatalogue(source->db);
        });
        f.measure();
        CloseCatalogus();
        const QString rawTarget = QDir(work.path()).absoluteFilePath(QStringLiteral("rawcopy.klt"));
        QFile::remove(rawTarget);
        CreateCatalogus(rawTarget);
        f.sqlMs = timeMs([&] {
            Raw to(rawTarget);
            to.exec("ATTACH '" + rawCopy.toUtf8() + "' AS src");
            to.exec("BEGIN IMMEDIATE");
            to.exec("INSERT INTO \"Plaatsen\" (\"PlaatsText\", \"PlaatsNR\", \"PlaatsOmschrijving\") SELECT"
                    " \"PlaatsText\", \"PlaatsNR\", \"PlaatsOmschrijving\" FROM src.\"Plaatsen\" ORDER BY rowid");
            to.exec("INSERT INTO \"Types\" (\"TypeText\", \"TypeNR\", \"Omschrijving\") SELECT \"TypeText\","
                    " \"TypeNR\", \"Omschrijving\" FROM src.\"Types\" ORDER BY rowid");
            to.exec("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Multi\", \"Reeks\","
                    " \"Prijs\", \"KoopDatum\") SELECT \"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Multi\","
                    " \"Reeks\", \"Prijs\", \"KoopDatum\" FROM src.\"CdInfo\" ORDER BY rowid");
            to.exec("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\", \"Tijd\")"
                    " SELECT \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\", \"Tijd\" FROM src.\"Klanto\""
                    " ORDER BY rowid");
            to.exec("COMMIT");
        });
        if (count.undone || count.songsAdded == 0)
            failed(QStringLiteral("the catalogue import stored nothing"));
        f.note = QStringLiteral("%1 carriers, %2 songs added%3")
                     .arg(count.carriersAdded)
                     .arg(count.songsAdded)
                     .arg(count.undone ? QStringLiteral(" UNDONE ") + count.failure : QString());
        print(f);
    }
    SetLogShower(nullptr);

    window.reset();
    CloseCatalogus();

    // Compaction: the repair command against the engine's own VACUUM in place.
    // Both compact the file they are given and keep it (a copy made, then
    // written back through the engine's journal), so the SQL works on an
    // identical copy of the program's file, taken while nothing has it open,
    // with the same synchronous setting and the same checkpoint at the end.
    if (wanted("compaction")) {
        Figures f{QStringLiteral("compaction (repair)")};
        const QString vacuumCopy = QDir(work.path()).absoluteFilePath(QStringLiteral("vacuum-") + info.fileName());
        QFile::copy(copy, vacuumCopy);
        RepairOnly = true;
        CatalogusFile = copy;
        resetPeak();
        bool done = false;
        f.programMs = timeMs([&] { done = RepairCatalogus(); });
        f.measure();
        RepairOnly = false;
        {
            Raw vacuum(vacuumCopy);
            const bool wal = vacuum.text("PRAGMA journal_mode") == QLatin1String("wal");
            vacuum.exec(wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
            f.sqlMs = timeMs([&] {
                vacuum.exec("VACUUM");
                if (wal)
                    vacuum.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            });
        }
        f.note = done ? QStringLiteral("compacted") : QStringLiteral("FAILED");
        if (!done)
            failed(QStringLiteral("the compaction"));
        print(f);
    }

    // The language-file editor's overview list.
    if (wanted("linvo")) {
        const QString lnv = QDir(binDir).absoluteFilePath(QString::fromLatin1(LinvoModule::kLanguageFileName));
        const QString folder = QDir(work.path()).absoluteFilePath(QStringLiteral("linvo"));
        QDir().mkpath(folder);
        QFile::copy(lnv, QDir(folder).absoluteFilePath(QString::fromLatin1(LinvoModule::kLanguageFileName)));
        QDir::setCurrent(folder);
        qputenv("QUARN", QFile::encodeName(folder));
        const QByteArray mdb = qgetenv("MDB");
        qputenv("MDB", QFile::encodeName(folder));
        {
            FRMLinvo editor;
            editor.load({QStringLiteral("linvo")});
            const int repeat = 20;
            Figures f{QStringLiteral("Linvo overview list (x%1)").arg(repeat)};
            resetPeak();
            f.programMs = timeMs([&] {
                for (int i = 0; i < repeat; ++i)
                    editor.VulOverzicht();
                settle();
            });
            f.measure();
            const QString rawLanguageFile = QDir(work.path()).absoluteFilePath(QStringLiteral("raw-language-file"));
            QFile::copy(lnv, rawLanguageFile);
            Raw lang(rawLanguageFile);
            QByteArray columns = "\"VolgNR\"";
            for (int k = 0; k < 10; ++k)
                columns += ", \"lang" + QByteArray::number(k) + "\"";
            qint64 rows = 0;
            f.sqlMs = timeMs([&] {
                for (int i = 0; i < repeat; ++i)
                    rows = lang.rows(("SELECT " + columns + " FROM \"Linvo\" ORDER BY \"VolgNR\"").constData());
            });
            f.note = QStringLiteral("%1 texts").arg(rows);
            print(f);
            editor.close();
            LinvoModule::LinvoDB.close();
        }
        qputenv("MDB", mdb);
        QDir::setCurrent(work.path());
    }
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

const char kUsage[] =
    "usage: catalogue_bench FILE...   times the heavy paths on each catalogue FILE against plain SQL;\n"
    "                                 a missing small.klt, large.klt or huge.klt is made first\n"
    "       catalogue_bench --help    this text\n"
    "CATALOGUE_BENCH_PATHS=search,csv-import runs only those paths (list, trees, performer, carrier,\n"
    "search, csv-export, workbook-export, csv-import, workbook-import, catalogue-import, compaction,\n"
    "linvo); CATALOGUE_BENCH_FILES=DIR keeps the exported files there; CATALOGUE_BENCH_TRIM=1 hands\n"
    "freed heap back before each path.\n";

int main(int argc, char **argv)
{
    const bench::CommandLine line = bench::ReadCommandLine(bench::ArgumentsOf(argc, argv), kUsage);
    if (line.exitCode)
        return *line.exitCode;
    if (line.operands.isEmpty())
        return bench::Refuse(kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings the program writes on opening (last file, layout) go to a
    // folder of our own, never the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(home.errorString()));
        return 2;
    }
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QuietAnswers answers;
    platform::setMessageHandler(&answers);
    const QStringList &files = line.operands;
    // The program's texts from the language file built beside the bench.
    const QString binDir = QCoreApplication::applicationDirPath();
    qputenv("MDB", QFile::encodeName(binDir));
    const QString here = QDir::currentPath();
    OpenTaalFile();
    QDir::setCurrent(here);

    QStringList paths;
    for (const QString &file : files)
        paths << QFileInfo(file).absoluteFilePath();
    for (const QString &path : paths) {
        try {
            // A name that is taken but no file (a link to nothing) is refused
            // by the maker, never written over: that is this file's failure.
            if (!QFile::exists(path)) {
                const QString base = QFileInfo(path).completeBaseName();
                const bench::CatalogueSize size = base == QLatin1String("huge")    ? bench::kHuge
                                                  : base == QLatin1String("large") ? bench::kLarge
                                                                                   : bench::kSmall;
                std::printf("making %s ...\n", qPrintable(path));
                std::fflush(stdout);
                bench::MakeCatalogue(path, size);
            }
            benchCatalogue(path, binDir);
        } catch (const std::exception &e) {
            failed(QString::fromLocal8Bit(e.what()));
        }
    }
    return failures == 0 ? 0 : 1;
}
