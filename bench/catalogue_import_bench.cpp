// The import from another catalogue against a raw SQLite copy of the same rows into the same
// kind of file (an empty catalogue: same schema, collation, checks and relation triggers),
// both in one transaction. Prints both times and their ratio.
//   catalogue_import_bench [SONGS [FOLDER]]   (default 20000 songs, a fresh temporary folder)
//   catalogue_import_bench --help             the usage; writes nothing
#include "bench/command_line.h"
#include "catalogue/catalogue_state.h"
#include "catalogue/schema.h"
#include "exchange/catalogue_import.h"
#include "shared/taal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstdio>

namespace {

// Every text empty: the bench needs no language file.
class NoTexts final : public TextSource {
public:
    std::optional<QString> text(int, int) override { return QString(); }
};

// Creates the catalogue and fills it in one transaction: 20 places numbered 3 to 60 and 5 types
// numbered 2 to 10. Every carrier's TypeNR and PlaatsNR is drawn from those same numbers, and
// every song's SerieNR names a carrier, so the rows satisfy the relation triggers.
void fillSource(const QString &path, int songs)
{
    CreateCatalogus(path);
    dao::Database db = WS->openDatabase(path);
    db.beginTrans();
    for (int p = 1; p <= 20; ++p)
        db.execute(QStringLiteral("INSERT INTO \"Plaatsen\" (\"PlaatsText\", \"PlaatsNR\") VALUES (?, ?)"),
                   {QStringLiteral("Kast %1").arg(p), p * 3});
    for (int t = 1; t <= 5; ++t)
        db.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeText\", \"TypeNR\") VALUES (?, ?)"),
                   {QStringLiteral("Type %1").arg(t), t * 2});
    // Rounds up to one carrier per ten songs: 20000 songs give 2000 carriers, and 20001 give 2001.
    const int carriers = (songs + 9) / 10;
    // Carrier c gets serial "S" plus six zero-padded digits (c = 42 gives "S000042"), type
    // (c%5+1)*2 and place (c%20+1)*3. KoopDatum is the plain number 36000 + c.
    for (int c = 0; c < carriers; ++c)
        db.execute(QStringLiteral("INSERT INTO \"CdInfo\" (\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\", \"Multi\","
                                  " \"Reeks\", \"Prijs\", \"KoopDatum\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("S%1").arg(c, 6, 10, QLatin1Char('0')), QStringLiteral("Titel %1").arg(c),
                    (c % 5 + 1) * 2, (c % 20 + 1) * 3, c % 2 == 0, false, dao::currencyToStorage(c % 100 + 0.57),
                    36000.0 + c});
    // Song s belongs to carrier s/10 through the same serial format, so song 42 goes to "S000004".
    // Zijde flips between 1 and 2 every five songs, NR runs 1 to 5, and performers repeat every
    // 300. Tijd is s%600 seconds written as a fraction of a 86400-second day.
    for (int s = 0; s < songs; ++s)
        db.execute(QStringLiteral("INSERT INTO \"Klanto\" (\"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"SerieNR\","
                                  " \"Tijd\") VALUES (?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("Lied %1").arg(s), QStringLiteral("Uitvoerder %1").arg(s % 300), 1 + (s / 5) % 2,
                    1 + s % 5, QStringLiteral("S%1").arg(s / 10, 6, 10, QLatin1Char('0')), (s % 600) / 86400.0});
    db.commitTrans();
    db.close();
}

// Collation callback for SQLite: it compares two UTF-8 byte runs of the given lengths with the ICU
// collator passed as user data.
int compareUtf8(void *collator, int n1, const void *s1, int n2, const void *s2)
{
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(static_cast<UCollator *>(collator), static_cast<const char *>(s1), n1,
                            static_cast<const char *>(s2), n2, &status);
}

// Opens a plain SQLite connection and registers "px_nl", an ICU Dutch collator at secondary
// strength (case ignored, accents counted). Without it, statements touching columns or indexes
// declared with that collation fail on this connection. The process exits with 1 if the file does
// not open.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        std::fprintf(stderr, "raw: cannot open %s\n", qPrintable(path));
        std::exit(1);
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open("nl", &status);
    ucol_setStrength(c, UCOL_SECONDARY);
    // The destroy callback closes the collator when the connection drops the collation, so the
    // connection owns it.
    sqlite3_create_collation_v2(db, "px_nl", SQLITE_UTF8, c, compareUtf8,
                                [](void *p) { ucol_close(static_cast<UCollator *>(p)); });
    // A negative cache_size is in KiB, so the page cache is about 16 MB; temporary tables and
    // indexes stay in memory.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16000; PRAGMA temp_store=MEMORY", nullptr, nullptr,
                 nullptr);
    return db;
}

// Accepts OK, DONE and ROW, so it serves prepare, exec and step results alike. Any other code
// prints the connection's message and exits with 1.
void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Copies one table's columns row by row with prepared statements.
void copyTable(sqlite3 *from, sqlite3 *to, const char *select, const char *insert, int columns)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_stmt *i = nullptr;
    check(from, sqlite3_prepare_v2(from, select, -1, &s, nullptr));
    check(to, sqlite3_prepare_v2(to, insert, -1, &i, nullptr));
    // The select's columns must match the insert's placeholders in order and count. Binding
    // sqlite3_value objects carries each value's storage class (integer, real, text or null) over
    // unchanged.
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            sqlite3_bind_value(i, c + 1, sqlite3_column_value(s, c));
        check(to, sqlite3_step(i));
        // The reset lets the same insert run for the next row; the old bindings are overwritten
        // before the next step.
        sqlite3_reset(i);
    }
    sqlite3_finalize(s);
    sqlite3_finalize(i);
}

// The timer starts before both connections open, so opening them and setting up the collators
// count as part of the raw time.
double rawCopy(const QString &source, const QString &target)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3 *from = openRaw(source);
    sqlite3 *to = openRaw(target);
    // BEGIN IMMEDIATE takes the write lock at once, and the whole copy is one transaction, like
    // the import.
    check(to, sqlite3_exec(to, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    // Tables go in the order places, types, carriers, songs, so every row a trigger checks for
    // already exists. ORDER BY rowid keeps the source's insertion order.
    copyTable(from, to, "SELECT PlaatsText, PlaatsNR, PlaatsOmschrijving FROM Plaatsen ORDER BY rowid",
              "INSERT INTO Plaatsen (PlaatsText, PlaatsNR, PlaatsOmschrijving) VALUES (?, ?, ?)", 3);
    copyTable(from, to, "SELECT TypeText, TypeNR, Omschrijving FROM Types ORDER BY rowid",
              "INSERT INTO Types (TypeText, TypeNR, Omschrijving) VALUES (?, ?, ?)", 3);
    copyTable(from, to,
              "SELECT SerieNR, Titel, TypeNR, PlaatsNR, Multi, Reeks, Prijs, KoopDatum FROM CdInfo ORDER BY rowid",
              "INSERT INTO CdInfo (SerieNR, Titel, TypeNR, PlaatsNR, Multi, Reeks, Prijs, KoopDatum)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              8);
    copyTable(from, to, "SELECT Lied, Uitvoerder, Zijde, NR, SerieNR, Tijd FROM Klanto ORDER BY rowid",
              "INSERT INTO Klanto (Lied, Uitvoerder, Zijde, NR, SerieNR, Tijd) VALUES (?, ?, ?, ?, ?, ?)", 6);
    check(to, sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(from);
    sqlite3_close(to);
    // Converts nanoseconds to milliseconds as a double.
    return timer.nsecsElapsed() / 1e6;
}

// The target and its four tables are opened before the timer starts, so only opening the source
// and merging it are timed. The function exits with 1 if the source does not open or the merge
// reports that it was undone.
double import(const QString &source, const QString &target, int &songsAdded)
{
    CatalogusDB = WS->openDatabase(target);
    RsKlanto = CatalogusDB.openTable(QStringLiteral("Klanto"));
    RsCdInfo = CatalogusDB.openTable(QStringLiteral("CdInfo"));
    RsTypes = CatalogusDB.openTable(QStringLiteral("Types"));
    RsPlaatsen = CatalogusDB.openTable(QStringLiteral("Plaatsen"));
    QElapsedTimer timer;
    timer.start();
    std::optional<SourceCatalogue> s = OpenSourceCatalogue(source);
    if (!s) {
        std::fprintf(stderr, "import: the source did not open\n");
        std::exit(1);
    }
    const MdbImportCount count = MergeFromCatalogue(s->db);
    // The source is closed before the time is read, so closing it is counted too.
    s.reset();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (count.undone) {
        std::fprintf(stderr, "import: undone: %s\n", qPrintable(count.failure));
        std::exit(1);
    }
    songsAdded = count.songsAdded;
    CloseCatalogus();
    return ms;
}

} // namespace

const char kUsage[] = "usage: catalogue_import_bench [SONGS [FOLDER]]   SONGS songs (default 20000) imported, the\n"
                      "                                                 files in FOLDER, default a fresh temporary one\n"
                      "       catalogue_import_bench --help              this text\n";

int main(int argc, char **argv)
{
    // --help and malformed options are answered by ReadCommandLine, which sets exitCode; only
    // operands remain after it.
    const bench::CommandLine line = bench::ReadCommandLine(bench::ArgumentsOf(argc, argv), kUsage);
    if (line.exitCode)
        return *line.exitCode;
    const QStringList &args = line.operands;
    if (args.size() > 2)
        return bench::Refuse(kUsage);
    // SONGS must lie in 1 to 1<<24 (16777216); without it the count is 20000.
    const std::optional<int> songsAsked = args.isEmpty() ? 20000 : bench::NumberOperand(args.first(), 1, 1 << 24);
    if (!songsAsked)
        return bench::Refuse(kUsage);
    QCoreApplication app(argc, argv);
    const int songs = *songsAsked;
    QTemporaryDir temp;
    // A temporary folder is only needed when no FOLDER is given, so a failed one does not stop a
    // run that names its folder.
    if (!temp.isValid() && args.size() <= 1) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(temp.errorString()));
        return 2;
    }
    const QString folder = args.size() > 1 ? args.at(1) : temp.path();
    QDir().mkpath(folder);
    setTextSource(std::make_shared<NoTexts>());

    const QString source = QDir(folder).filePath(QStringLiteral("source.klt"));
    const QString rawTarget = QDir(folder).filePath(QStringLiteral("raw.klt"));
    const QString importTarget = QDir(folder).filePath(QStringLiteral("import.klt"));
    // Removes any files already at these names, so the catalogues below are created from nothing.
    for (const QString &f : {source, rawTarget, importTarget})
        dao::Workspace::deleteDatabaseFiles(f);
    fillSource(source, songs);
    CreateCatalogus(rawTarget);
    CreateCatalogus(importTarget);

    // The raw copy and the import write to separate targets, so neither run sees the other's rows.
    const double raw = rawCopy(source, rawTarget);
    int added = 0;
    const double imported = import(source, importTarget, added);
    std::printf("songs %d (added %d)\nraw SQLite copy   %9.1f ms\nimport            %9.1f ms\nratio             %9.2f\n",
                songs, added, raw, imported, imported / raw);
    // The ratio is import time over raw time, so 300 ms against 120 ms prints 2.50. The exit code
    // is 0 only when the import added exactly the generated number of songs.
    return added == songs ? 0 : 1;
}
