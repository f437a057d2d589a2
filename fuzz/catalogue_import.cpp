// The import of another catalogue into a valid open one. The first byte
// chooses the source: even, a valid catalogue made by our writer with its
// pages patched by the rest; odd, the rest as the file. Afterwards the
// target must pass its check, keep every row it had, and hold only whole
// rows of the source besides, each with its carrier, type and place.

#include "exchange/catalogue_import.h"
#include "fuzz/catalogue_probe.h"

#include <QFile>
#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "catalogue_import: %s\n", what);
    std::abort();
}

using Rows = QList<std::pair<const char *, QList<std::pair<const char *, QVariant>>>>;

QByteArray catalogueBytes(const QString &name, const Rows &rows)
{
    const QString path = fuzzsupport::freshFolder() + QLatin1Char('/') + name;
    CreateCatalogus(path);
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    for (const auto &[table, values] : rows) {
        dao::Recordset rs = db.openTable(QString::fromLatin1(table));
        rs.addNew();
        for (const auto &[field, value] : values)
            rs.setValue(QString::fromLatin1(field), value);
        rs.update();
    }
    db.close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void addCarrier(Rows &rows, const QString &serie, const QString &titel, int type, int place, int songs, int firstNr = 1)
{
    rows.append({"CdInfo", {{"SerieNR", serie}, {"Titel", titel}, {"TypeNR", type}, {"PlaatsNR", place},
                            {"Prijs", 12.57}, {"KoopDatum", 36000.0}}});
    for (int s = firstNr; s < firstNr + songs; ++s)
        rows.append({"Klanto", {{"SerieNR", serie}, {"Zijde", 1}, {"NR", s},
                                {"Lied", QStringLiteral("Lied %1 %2").arg(serie).arg(s)},
                                {"Uitvoerder", QStringLiteral("Uitvoerder %1").arg(s % 3)},
                                {"Tijd", s * 1.005 / 1440}}});
}

const QByteArray &targetBytes()
{
    static const QByteArray bytes = [] {
        Rows rows{{"Types", {{"TypeNR", 0}, {"TypeText", QStringLiteral("CD")}}},
                  {"Types", {{"TypeNR", 1}, {"TypeText", QStringLiteral("LP")}}},
                  {"Plaatsen", {{"PlaatsNR", 0}, {"PlaatsText", QStringLiteral("?")}}},
                  {"Plaatsen", {{"PlaatsNR", 1}, {"PlaatsText", QStringLiteral("Kast")}}}};
        addCarrier(rows, QStringLiteral("A1"), QStringLiteral("Eerste é"), 0, 1, 4);
        addCarrier(rows, QStringLiteral("A2"), QStringLiteral("Tweede"), 1, 0, 3);
        return catalogueBytes(QStringLiteral("Target.klt"), rows);
    }();
    return bytes;
}

// Shares a carrier with the target, one under another title, and brings
// types, places and carriers of its own.
const QByteArray &sourceBytes()
{
    static const QByteArray bytes = [] {
        Rows rows{{"Types", {{"TypeNR", 0}, {"TypeText", QStringLiteral("cd")}}},
                  {"Types", {{"TypeNR", 5}, {"TypeText", QStringLiteral("Cassette")}}},
                  {"Plaatsen", {{"PlaatsNR", 0}, {"PlaatsText", QStringLiteral("?")}}},
                  {"Plaatsen", {{"PlaatsNR", 7}, {"PlaatsText", QStringLiteral("Zolder")}}}};
        addCarrier(rows, QStringLiteral("A1"), QStringLiteral("EERSTE É"), 0, 0, 2, 3);
        addCarrier(rows, QStringLiteral("A2"), QStringLiteral("Anders"), 5, 7, 2);
        for (int c = 1; c <= 4; ++c)
            addCarrier(rows, QStringLiteral("B%1").arg(c), QStringLiteral("Bron %1").arg(c), c % 2 ? 5 : 0, 7, 5);
        return catalogueBytes(QStringLiteral("Source.klt"), rows);
    }();
    return bytes;
}

const QString kSongs = QStringLiteral("SELECT \"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\" FROM \"Klanto\"");
const QString kCarriers = QStringLiteral("SELECT \"SerieNR\", \"Titel\" FROM \"CdInfo\"");
const QString kTypes = QStringLiteral("SELECT \"TypeText\" FROM \"Types\"");
const QString kPlaces = QStringLiteral("SELECT \"PlaatsText\" FROM \"Plaatsen\"");

// A query's rows as texts; what the merge makes of side and number (whole
// numbers) is what a song row is compared by.
QStringList rowsOf(dao::Database &db, const QString &sql, bool isSongs)
{
    dao::Recordset rs = db.openRecordset(sql);
    QStringList rows;
    while (!rs.eof()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            const bool number = isSongs && (i == 1 || i == 2);
            cells << (v.isNull() ? QStringLiteral("<null>") : number ? QString::number(v.toInt()) : v.toString());
        }
        rows << cells.join(QChar(0x1f));
        rs.moveNext();
    }
    return rows;
}

QStringList rowsOf(dao::Database &db, const QString &sql)
{
    return rowsOf(db, sql, sql == kSongs);
}

// A damaged source can hold one text in its table and another in an index,
// and the engine answers a plain query from either: the merge may bring
// what the table holds, so both count as the source's.
QStringList sourceRowsOf(dao::Database &db, const QString &sql)
{
    QString tableOnly = sql;
    const qsizetype from = tableOnly.indexOf(QStringLiteral(" FROM \""));
    const qsizetype end = tableOnly.indexOf(QLatin1Char('"'), from + 7);
    tableOnly.insert(end + 1, QStringLiteral(" NOT INDEXED"));
    return rowsOf(db, sql) + rowsOf(db, tableOnly, sql == kSongs);
}

struct Snapshot {
    QStringList songs, carriers, types, places;
};

Snapshot snapshot(dao::Database &db)
{
    return {rowsOf(db, kSongs), rowsOf(db, kCarriers), rowsOf(db, kTypes), rowsOf(db, kPlaces)};
}

// before's rows all in after; what after has besides is among allowed
// (unless allowed is unknown).
void compare(const QStringList &before, const QStringList &after, const std::optional<QStringList> &allowed,
             const char *what)
{
    QStringList rest = after;
    for (const QString &row : before)
        if (!rest.removeOne(row)) {
            std::fprintf(stderr, "catalogue_import: %s lost: %s\n", what, row.toUtf8().toHex(' ').constData());
            std::abort();
        }
    if (!allowed)
        return;
    const QSet<QString> whole(allowed->begin(), allowed->end());
    for (const QString &row : rest)
        if (!whole.contains(row)) {
            std::fprintf(stderr, "catalogue_import: %s not of the source: %s\n", what, row.toUtf8().toHex(' ').constData());
            std::abort();
        }
}

template <typename F>
std::optional<QStringList> tryRows(F read)
{
    try {
        return read();
    } catch (const dao::Error &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::init();
    const QByteArray target = targetBytes();
    const QByteArray pristineSource = sourceBytes();
    const QString folder = fuzzsupport::freshFolder();
    const QString targetPath = folder + QStringLiteral("/Target.klt");
    const QString sourcePath = folder + QStringLiteral("/Source.klt");
    fuzzsupport::writeFile(targetPath, reinterpret_cast<const uint8_t *>(target.constData()), size_t(target.size()));
    if (data[0] % 2 == 0) {
        const QByteArray source = fuzzsupport::patchedPages(pristineSource, 4096, data + 1, size - 1);
        fuzzsupport::writeFile(sourcePath, reinterpret_cast<const uint8_t *>(source.constData()), size_t(source.size()));
    } else {
        fuzzsupport::writeFile(sourcePath, data + 1, size - 1);
    }

    WS = &dao::Workspace::defaultWorkspace();
    CatalogusFile = targetPath;
    RepairOnly = true;
    if (!OpenCatalogus())
        fail("the valid target did not open");
    Snapshot before;
    try {
        before = snapshot(CatalogusDB);
    } catch (const dao::Error &) {
        fail("the valid target could not be read");
    }

    MdbImportCount count;
    // Nothing may come in from a source that does not open; rows of a
    // source table that cannot be read here are not compared.
    std::optional<QStringList> sourceSongs = QStringList(), sourceCarriers = QStringList(),
                               sourceTypes = QStringList(), sourcePlaces = QStringList();
    try {
        if (std::optional<SourceCatalogue> source = OpenSourceCatalogue(sourcePath)) {
            sourceSongs = tryRows([&] { return sourceRowsOf(source->db, kSongs); });
            sourceCarriers = tryRows([&] { return sourceRowsOf(source->db, kCarriers); });
            sourceTypes = tryRows([&] { return sourceRowsOf(source->db, kTypes); });
            sourcePlaces = tryRows([&] { return sourceRowsOf(source->db, kPlaces); });
            count = MergeFromCatalogue(source->db);
        }
    } catch (const dao::Error &) {
    } catch (const fuzzsupport::ProgramEnded &) {
    }
    CloseCatalogus();

    if (!CheckCatalogus(targetPath))
        fail("the target fails its check after the import");
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(targetPath, dao::OpenMode::ReadOnly);
        if (!PassesCheckAsItIs(db))
            fail("the target needs a repair after the import");
        dao::Recordset check = db.openRecordset(QStringLiteral("PRAGMA integrity_check"));
        if (check.eof() || check.value(0).toString() != QLatin1String("ok"))
            fail("the target's file is damaged");
        check.close();
        const Snapshot after = snapshot(db);
        if (count.undone)
            sourceSongs = sourceCarriers = sourceTypes = sourcePlaces = QStringList();
        compare(before.songs, after.songs, sourceSongs, "songs");
        compare(before.carriers, after.carriers, sourceCarriers, "carriers");
        compare(before.types, after.types, sourceTypes, "types");
        compare(before.places, after.places, sourcePlaces, "places");
        const QStringList orphans = rowsOf(db, QStringLiteral(
            "SELECT 1 FROM \"Klanto\" k WHERE NOT EXISTS (SELECT 1 FROM \"CdInfo\" c WHERE c.\"SerieNR\" = k.\"SerieNR\")"
            " UNION ALL SELECT 2 FROM \"CdInfo\" c WHERE NOT EXISTS (SELECT 1 FROM \"Types\" t WHERE t.\"TypeNR\" = c.\"TypeNR\")"
            " OR NOT EXISTS (SELECT 1 FROM \"Plaatsen\" p WHERE p.\"PlaatsNR\" = c.\"PlaatsNR\")"));
        if (!orphans.isEmpty())
            fail("a song without carrier or a carrier without type or place");
        db.close();
    } catch (const dao::Error &) {
        fail("the target could not be read after the import");
    }
    return 0;
}
