/*
 * Exercises the dao database layer end to end through QtTest: cursor moves and seeks over indexes,
 * enforcement of field rules and relations, metadata, SQL recordsets and matching functions, value
 * conversion, sharing and locks, compaction, crash recovery, transactions, schema changes and
 * forward-only reads. Helpers in the anonymous namespace build fixed fixtures (a four-table
 * catalogue filled parents first, a seven-row seek table, a table of awkward values) at paths from
 * newPath, and errorOf turns a dao::Error into its number so each refusal can be compared. Holder
 * runs db_holder as a real second process for the sharing and crash cases. seekDb_ is built once
 * in initTestCase and only read; every other case makes its own file.
 */
#include "platform/db/dao.h"
#include "platform/db/dao_internal.h"
#include "platform/text/stored_number.h"
#include "tests/support/process_locale.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <clocale>
#include <functional>
#include <optional>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dao;

// Registers JournalMode with Qt's meta-type system; without it QTest::addColumn<JournalMode> and
// QFETCH could not carry the journal mode as a data column.
Q_DECLARE_METATYPE(dao::JournalMode)

namespace {

// Shorthand for the default workspace, through which every case creates, opens, compacts and
// deletes its files.
Workspace &ws()
{
    return Workspace::defaultWorkspace();
}

// The file gets the same name as the folder asked for, so each case's database sits alone in a
// folder of its own; notOurDatabase and compactionRefusesDamage count the folder's entries and
// rely on that.
QString newPath(const QString &name)
{
    return testsupport::environment().newFolder(name) + QLatin1Char('/') + name;
}

// The Jet error number a call fails with; 0 when it succeeds.
int errorOf(const std::function<void()> &call)
{
    // Only dao::Error is caught; any other exception passes through and fails the case, so a wrong
    // kind of failure is never read as an expected number.
    try {
        call();
    } catch (const Error &e) {
        return e.number();
    }
    // A call that returns normally yields 0, which is why cases compare against 0 to say
    // "allowed".
    return 0;
}

// Size matters only for text fields; the numeric and date fields of the fixtures pass 0. required
// and allowZeroLength are the two rules refusals later checks.
Field field(const QString &name, DataType type, int size = 0, bool required = false, bool zeroLength = false)
{
    Field f(name, type, size);
    f.required = required;
    f.allowZeroLength = zeroLength;
    return f;
}

// The catalogue: four tables, eleven indexes, three relations, display properties on Multi.
Database makeCatalogue(const QString &path, JournalMode journal = JournalMode::Wal)
{
    // Dutch locale and the chosen journal mode; metadataRoundTrip reads the locale back and
    // expects the collation locale "nl" from it.
    Database db = ws().createDatabase(path, QString::fromLatin1(dbLangDutch), {journal});
    TableDef klanto(QStringLiteral("Klanto"));
    // Lied's size 40, Zijde as Byte and NR as Integer are the limits refusals tests: 41
    // characters, 256 or -1, and 32768 each fall just outside them.
    klanto.appendField(field("Lied", DataType::Text, 40, true));
    klanto.appendField(field("Uitvoerder", DataType::Text, 40, false, true));
    klanto.appendField(field("Zijde", DataType::Byte, 0, true));
    klanto.appendField(field("NR", DataType::Integer, 0, true));
    klanto.appendField(field("Tijd", DataType::Date));
    klanto.appendField(field("SerieNR", DataType::Text, 30, true));
    // CdInfo's fields go in the order metadataRoundTrip expects, so their ordinal positions come
    // out 0 to 7.
    TableDef cd(QStringLiteral("CdInfo"));
    cd.appendField(field("SerieNR", DataType::Text, 30, true));
    cd.appendField(field("Titel", DataType::Text, 50, true));
    cd.appendField(field("TypeNR", DataType::Long, 0, true));
    cd.appendField(field("Multi", DataType::Boolean));
    cd.appendField(field("Reeks", DataType::Boolean));
    cd.appendField(field("Prijs", DataType::Currency));
    cd.appendField(field("PlaatsNR", DataType::Long, 0, true));
    cd.appendField(field("KoopDatum", DataType::Date));
    TableDef types(QStringLiteral("Types"));
    types.appendField(field("TypeNR", DataType::Long, 0, true));
    types.appendField(field("TypeText", DataType::Text, 15, true));
    types.appendField(field("Omschrijving", DataType::Text, 50, false, true));
    TableDef places(QStringLiteral("Plaatsen"));
    places.appendField(field("PlaatsText", DataType::Text, 15, true));
    places.appendField(field("PlaatsNR", DataType::Long, 0, true));
    places.appendField(field("PlaatsOmschrijving", DataType::Text, 50, false, true));
    // Tables are appended in this order, which is the order tableDefs() later lists them in
    // metadataRoundTrip.
    for (const TableDef &t : {klanto, cd, types, places})
        db.appendTableDef(t);

    // Stored as Binary and read back byte for byte by metadataRoundTrip.
    const QByteArray guid = QByteArray::fromHex("3f003f003f003f003f003f0075003f00");
    // Multi and Reeks each get the same fourteen properties. metadataRoundTrip reads them by
    // position, so this list's order fixes index 0 as ColumnWidth (-1), 4 as GUID, 6 as RowSource
    // (Memo) and 12 as LimitToList (true).
    for (const char *name : {"Multi", "Reeks"}) {
        const QList<Property> props = {
            {"ColumnWidth", DataType::Integer, -1},     {"ColumnOrder", DataType::Integer, 0},
            {"ColumnHidden", DataType::Boolean, false}, {"DisplayControl", DataType::Integer, 111},
            {"GUID", DataType::Binary, guid},           {"RowSourceType", DataType::Text, "Value List"},
            {"RowSource", DataType::Memo, "0;Nee;-1;Ja"}, {"BoundColumn", DataType::Integer, 1},
            {"ColumnCount", DataType::Integer, 2},      {"ColumnHeads", DataType::Boolean, false},
            {"ListRows", DataType::Integer, 8},         {"ListWidth", DataType::Text, "0"},
            {"LimitToList", DataType::Boolean, true},   {"ColumnWidths", DataType::Text, "0;3100"},
        };
        // Properties hang on a field, named by table and field.
        for (const Property &p : props)
            db.appendProperty(QStringLiteral("CdInfo"), QString::fromLatin1(name), p);
    }

    db.appendIndex("Klanto", Index("Lied", {"Lied", "Uitvoerder", "SerieNR"}));
    db.appendIndex("Klanto", Index("Uitvoerder", {"Uitvoerder", "Lied", "SerieNR"}));
    db.appendIndex("Klanto", Index("SerieNR", {"SerieNR"}));
    // The only unique Klanto index: Zijde and NR under one SerieNR may not repeat, which gives the
    // "duplicate key" refusal when a new row on CD1 takes side 1, number 2 again.
    db.appendIndex("Klanto", Index("Serie_Zijde_NR", {"SerieNR", "Zijde", "NR"}, true));
    db.appendIndex("CdInfo", Index("Titel", {"Titel"}));
    db.appendIndex("CdInfo", Index("Soort", {"TypeNR"}));
    // Unique, so each CdInfo row is one parent key for Rel_CD2Song.
    db.appendIndex("CdInfo", Index("SerieNR", {"SerieNR"}, true));
    db.appendIndex("Types", Index("TypeNR", {"TypeNR"}, true));
    db.appendIndex("Types", Index("TypeText", {"TypeText"}, true));
    db.appendIndex("Plaatsen", Index("PlaatsText", {"PlaatsText"}, true));
    db.appendIndex("Plaatsen", Index("PlaatsNR", {"PlaatsNR"}, true));

    // The first table is the parent holding the key, the second the child that refers to it;
    // metadataRoundTrip prints this one as CdInfo.SerieNR>Klanto.SerieNR. No attributes are
    // passed, so the rule is enforced with neither update nor delete cascade.
    Relation songs("Rel_CD2Song", "CdInfo", "Klanto");
    songs.appendField("SerieNR", "SerieNR");
    Relation type("Rel_Type2CD", "Types", "CdInfo");
    type.appendField("TypeNR", "TypeNR");
    Relation place("Rel_CD2Plaats", "Plaatsen", "CdInfo");
    place.appendField("PlaatsNR", "PlaatsNR");
    for (const Relation &r : {songs, type, place})
        db.appendRelation(r);
    // Returned open; callers either keep writing through it or close it so a later open reads
    // everything from the file.
    return db;
}

// A QVariantMap iterates in key order, so the values are set alphabetically rather than as
// written; that is harmless because each setValue names its field.
void addRow(Recordset &rs, const QVariantMap &values)
{
    rs.addNew();
    for (auto it = values.begin(); it != values.end(); ++it)
        rs.setValue(it.key(), it.value());
    rs.update();
}

// One place, one type, carriers "CD1" and "CD2", two songs on CD1.
void fillCatalogue(Database &db)
{
    // Parents first: Plaatsen and Types before CdInfo, and CdInfo before Klanto, since an enforced
    // relation refuses a child whose parent is not yet there.
    Recordset places = db.openTable("Plaatsen");
    addRow(places, {{"PlaatsNR", 0}, {"PlaatsText", "?"}});
    Recordset types = db.openTable("Types");
    addRow(types, {{"TypeNR", 0}, {"TypeText", "CD"}});
    Recordset cds = db.openTable("CdInfo");
    // Only CD1 gets a price, which sqlRecordsets reads back as 12.34; CD2 gets no Klanto rows, so
    // relationsThroughCursor can delete it freely.
    addRow(cds, {{"SerieNR", "CD1"}, {"Titel", "Eerste"}, {"TypeNR", 0}, {"PlaatsNR", 0}, {"Prijs", 12.34}});
    addRow(cds, {{"SerieNR", "CD2"}, {"Titel", "Tweede"}, {"TypeNR", 0}, {"PlaatsNR", 0}});
    Recordset songs = db.openTable("Klanto");
    addRow(songs, {{"Lied", "Een"}, {"Uitvoerder", "Alfa"}, {"Zijde", 1}, {"NR", 1}, {"SerieNR", "CD1"}});
    addRow(songs, {{"Lied", "Twee"}, {"Uitvoerder", "Beta"}, {"Zijde", 1}, {"NR", 2}, {"SerieNR", "CD1"}});
}

// Rows for the seek and order tests; Id names each row in insertion order.
Database makeSeekTable(const QString &path, JournalMode journal = JournalMode::Wal)
{
    // The rows are chosen for the seek cases: case variants and an accent in Serie, Nulls and ties
    // in Uitv and Num, one empty text.
    Database db = ws().createDatabase(path, QString::fromLatin1(dbLangDutch), {journal});
    TableDef t(QStringLiteral("T"));
    t.appendField(field("Id", DataType::Text, 10, true));
    t.appendField(field("Serie", DataType::Text, 30));
    t.appendField(field("Zijde", DataType::Byte));
    t.appendField(field("NR", DataType::Integer));
    t.appendField(field("Uitv", DataType::Text, 40, false, true));
    t.appendField(field("Num", DataType::Long));
    // Key is unique over three fields; Uitv and Num accept repeats, which gives the ties whose
    // order the seek and order cases check.
    t.indexes << Index("Key", {"Serie", "Zijde", "NR"}, true) << Index("Uitv", {"Uitv"}) << Index("Num", {"Num"});
    db.appendTableDef(t);
    // Table names are found without regard to case, so "t" opens T.
    Recordset rs = db.openTable("t");
    const QVariant null;
    // r3 and r7 have Null Uitv, r6 a Null Num, r3 and r5 tie on Num 5, and r1, r2 and r5 spell
    // Alfa in three cases; the comments in seek_data give the resulting orders.
    const QList<QVariantList> rows = {
        {"r1", "A1", 1, 1, "Alfa", 10},  {"r2", "a1", 1, 2, "ALFA", 20}, {"r3", "Ä1", 1, 1, null, 5},
        {"r4", "B2", 1, 1, "", 30},      {"r5", "b2", 2, 1, "alfa", 5},  {"r6", "C3", 1, 1, "Beta", null},
        {"r7", "ab", 1, 1, null, 40},
    };
    // Values go in by field position, so each row lists Id, Serie, Zijde, NR, Uitv and Num in that
    // order.
    for (const QVariantList &row : rows) {
        rs.addNew();
        for (int i = 0; i < row.size(); ++i)
            rs.setValue(i, row.at(i));
        rs.update();
    }
    return db;
}

// A table whose values a read can change on the way: accents, Null, and amounts and times
// that binary cannot hold exactly.
Database makeValueTable(const QString &path)
{
    // No journal mode is passed here, so the workspace's default applies.
    Database db = ws().createDatabase(path, QString::fromLatin1(dbLangDutch));
    TableDef t(QStringLiteral("V"));
    t.appendField(field("Naam", DataType::Text, 40, false, true));
    t.appendField(field("Prijs", DataType::Currency));
    t.appendField(field("Maat", DataType::Double));
    t.appendField(field("Tijd", DataType::Date));
    t.appendField(field("Ja", DataType::Boolean));
    t.appendField(field("N", DataType::Long));
    db.appendTableDef(t);
    Recordset rs = db.openTable("V");
    const QVariant null;
    // The two names with accents differ only in case, so forwardOnlyReadsAsSnapshot's collated
    // parameter finds both; the second row is Null throughout and the third has empty text rather
    // than Null.
    const QList<QVariantList> rows = {
        {"Één café", 0.57, 1.005, 1.005, true, 1},
        {null, null, null, null, null, null},
        {"", 1.005, 0.57, 0.57, false, 2},
        {"ÉÉN CAFÉ", -0.57, -1.005, 45000.57, true, 3},
        {"zoë", 123456789.0057, 1e-300, -1.005, false, 4},
    };
    for (const QVariantList &row : rows) {
        rs.addNew();
        for (int i = 0; i < row.size(); ++i)
            rs.setValue(i, row.at(i));
        rs.update();
    }
    return db;
}

// Every row of a recordset with each value's type, read front to back.
QList<QVariantList> readAll(Recordset &rs)
{
    // Reads from where the cursor stands, not from moveFirst, so callers pass a freshly opened
    // recordset; each value keeps its QVariant type so types can be compared.
    QList<QVariantList> rows;
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << rs.value(i);
        rows << row;
    }
    return rows;
}

// Whether a connection of its own can fold the whole log into the file and empty it: not
// while any read of the file is open.
bool checkpointPasses(const QString &path)
{
    // A raw SQLite connection of its own, outside the dao layer, so nothing this layer keeps open
    // lends it a read or a lock.
    sqlite3 *raw = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &raw) != SQLITE_OK)
        return false;
    // Until it has read something, a connection does not know the file keeps a log.
    int logFrames = -1;
    int rc = sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    // logFrames starts at -1, so a checkpoint that leaves it unset counts as not passing; a
    // TRUNCATE checkpoint that finishes reports 0 frames left, and any open read of the file makes
    // it stop short.
    if (rc == SQLITE_OK)
        rc = sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, nullptr);
    sqlite3_close(raw);
    return rc == SQLITE_OK && logFrames == 0;
}

// Ids in the order visited; the backward walk yields the reverse list, which is why order()
// reverses its expected list before the second comparison.
QStringList walk(Recordset &rs, bool forward)
{
    QStringList ids;
    if (forward) {
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.value("Id").toString();
    } else {
        for (rs.moveLast(); !rs.bof(); rs.movePrevious())
            ids << rs.value("Id").toString();
    }
    return ids;
}

// An unreadable or missing file hashes to an empty array, so "missing" compares equal before and
// after in notOurDatabase.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Another program holding a database open, until stop().
class Holder {
public:
    // Starts db_holder with the path and mode and keeps its first line of output; tests check
    // answer() is "ready" before trusting that the file is held, or compare it with "error
    // <number>" when the open is meant to fail.
    Holder(const QString &path, const QString &mode)
    {
        // db_holder is looked for beside the test binary.
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/db_holder"));
        process_.setArguments({path, mode});
        process_.start();
        process_.waitForStarted();
        // db_holder prints its first line only after the open, so waiting for it means the other
        // program already holds the file when the constructor returns.
        process_.waitForReadyRead(10000);
        answer_ = QString::fromLatin1(process_.readLine()).trimmed();
    }
    // Stopping in the destructor lets cases end a hold by leaving a block scope.
    ~Holder() { stop(); }
    // Ends the program without giving it any chance to close its database; the crash cases rely on
    // that to leave a file mid-write.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    const QString &answer() const { return answer_; }
    // A line for the holder ("sql" mode) and its answer.
    QString ask(const QString &line)
    {
        // db_holder reads with getline, so the newline is what completes the line.
        process_.write(line.toUtf8() + '\n');
        // Waits until a whole answer line is buffered; each wait gives up after 10 seconds without
        // new data.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    void stop()
    {
        // Nothing to do once the program has exited, as after kill() or after it printed an error
        // and returned.
        if (process_.state() == QProcess::NotRunning)
            return;
        // "stop" ends the sql mode's loop; the hold modes end on any line, and closing the write
        // channel gives getline end of input as well. The modes that loop without reading stdin
        // are killed by the cases that use them.
        process_.write("stop\n");
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }

private:
    // One process per Holder, started in the constructor.
    QProcess process_;
    // First line the program printed, trimmed.
    QString answer_;
};

} // namespace

// QtTest runs the private slots in declaration order, feeding each case the rows of its _data
// slot; initTestCase runs before the first case and cleanupTestCase after the last.
class TestDao : public QObject {
    Q_OBJECT

    Database seekDb_; // read by the seek and order cases, written by none

private slots:
    // Built once for the whole run; the cases that read it never write, so its seven rows and
    // their orders stay as listed in seek_data.
    void initTestCase() { seekDb_ = makeSeekTable(newPath("seek.db")); }
    // Closes the shared fixture after every case has run.
    void cleanupTestCase() { seekDb_.close(); }

    // ------------------------------------------------------------- cursors

    void seek_data()
    {
        // Index name, passed lower-cased to check that lookup ignores case.
        QTest::addColumn<QString>("index");
        // One of =, >, >=, <, <=.
        QTest::addColumn<QString>("op");
        // Values for the leading fields of the index; fewer than its fields compares only those.
        QTest::addColumn<QVariantList>("key");
        QTest::addColumn<QString>("found"); // Id of the row, or "bof"/"eof" for a miss
        QTest::addColumn<QString>("next");  // Id after moveNext from there, or "eof"
        const QVariant null;
        // Order of Key: r1 A1/1/1, r2 a1/1/2, r3 Ä1, r7 ab, r4 B2, r5 b2/2/1, r6 C3.
        QTest::newRow("full key, case variant") << "Key" << "=" << QVariantList{"a1", 1, 1} << "r1" << "r2";
        // A1/1/2 is r2, and the next row in Key order is r3 (Ä1), since the accented serie sorts
        // after both spellings of A1.
        QTest::newRow("full key, second of a serie") << "Key" << "=" << QVariantList{"A1", 1, 2} << "r2" << "r3";
        // With only the leading field given, = stops at the first of the rows sharing it: r1 ahead
        // of r2.
        QTest::newRow("leading field finds first") << "Key" << "=" << QVariantList{"A1"} << "r1" << "r2";
        // "ä1" matches Ä1 but neither A1 nor a1, and the row after r3 is r7 ("ab").
        QTest::newRow("accents count, case does not") << "Key" << "=" << QVariantList{"ä1"} << "r3" << "r7";
        // No A1 row has Zijde 2, so the miss leaves the cursor at eof.
        QTest::newRow("two leading fields, none") << "Key" << "=" << QVariantList{"A1", 2} << "eof" << "";
        // > on a leading field skips every row sharing it under the case-blind compare, here both
        // r1 and r2.
        QTest::newRow("> leading field skips its rows") << "Key" << ">" << QVariantList{"A1"} << "r3" << "r7";
        QTest::newRow(">= full key") << "Key" << ">=" << QVariantList{"a1", 1, 2} << "r2" << "r3";
        QTest::newRow("> full key") << "Key" << ">" << QVariantList{"a1", 1, 2} << "r3" << "r7";
        // Empty text sorts before every non-empty serie, so >= "" lands on the first row.
        QTest::newRow(">= empty text is the first") << "Key" << ">=" << QVariantList{""} << "r1" << "r2";
        QTest::newRow("> past the end") << "Key" << ">" << QVariantList{"zzz"} << "eof" << "";
        // The last row before B2 is r7 ("ab"), and the next row is r4, the first B2.
        QTest::newRow("< finds the last before") << "Key" << "<" << QVariantList{"B2"} << "r7" << "r4";
        // <= on a leading field lands on the last row sharing it: b2/2/1 (r5) after B2/1/1 (r4);
        // then r6.
        QTest::newRow("<= leading field finds its last") << "Key" << "<=" << QVariantList{"b2"} << "r5" << "r6";
        // <= A1/1 takes the last row whose first two fields match, a1/1/2 (r2).
        QTest::newRow("<= two leading fields") << "Key" << "<=" << QVariantList{"A1", 1} << "r2" << "r3";
        // < past every serie lands on the last row, r6, and moveNext from there reaches eof.
        QTest::newRow("< from past the end") << "Key" << "<" << QVariantList{"zzz"} << "r6" << "eof";
        QTest::newRow("<= from past the end") << "Key" << "<=" << QVariantList{"zzz"} << "r6" << "eof";
        // Nothing lies before A1, so the miss leaves the cursor at bof.
        QTest::newRow("< before the start") << "Key" << "<" << QVariantList{"A1"} << "bof" << "";
        // Order of Uitv: r3 Null, r7 Null, r4 "", r1 Alfa, r2 ALFA, r5 alfa, r6 Beta.
        QTest::newRow("ties: first in insertion order") << "Uitv" << "=" << QVariantList{"alfa"} << "r1" << "r2";
        // The three case variants of Alfa tie and keep insertion order r1, r2, r5; <= lands on the
        // last of them.
        QTest::newRow("ties: <= finds the last") << "Uitv" << "<=" << QVariantList{"Alfa"} << "r5" << "r6";
        // < ALFA stops on the row before the tied group, r4 with empty text.
        QTest::newRow("ties: < stops before them") << "Uitv" << "<" << QVariantList{"ALFA"} << "r4" << "r1";
        // > skips all three tied rows and lands on Beta (r6), the last row.
        QTest::newRow("ties: > skips them") << "Uitv" << ">" << QVariantList{"alfa"} << "r6" << "eof";
        // Null is a seekable key; it finds the first Null, r3.
        QTest::newRow("Null key") << "Uitv" << "=" << QVariantList{null} << "r3" << "r7";
        // > Null lands on the first non-Null value, the empty text of r4.
        QTest::newRow("> Null is the first value") << "Uitv" << ">" << QVariantList{null} << "r4" << "r1";
        // <= Null lands on r7, the last of the two Nulls.
        QTest::newRow("<= Null is the last Null") << "Uitv" << "<=" << QVariantList{null} << "r7" << "r4";
        // Nothing sorts before Null, so < finds no row and the cursor is at bof.
        QTest::newRow("< Null finds nothing") << "Uitv" << "<" << QVariantList{null} << "bof" << "";
        // Null sorts ahead of empty text, so < "" lands on r7, the last Null.
        QTest::newRow("Null sorts before empty text") << "Uitv" << "<" << QVariantList{""} << "r7" << "r4";
        // Empty text is a value of its own, distinct from Null.
        QTest::newRow("empty text is a value") << "Uitv" << "=" << QVariantList{""} << "r4" << "r1";
        // Order of Num: r6 Null, r3 5, r5 5, r1 10, r2 20, r4 30, r7 40.
        QTest::newRow("number") << "Num" << "=" << QVariantList{5} << "r3" << "r5";
        // The text "5" is taken as the number 5 against the Long field.
        QTest::newRow("number as text") << "Num" << "=" << QVariantList{"5"} << "r3" << "r5";
        // 5.0 equals the Long 5 exactly, so it finds the same rows.
        QTest::newRow("number as double") << "Num" << "=" << QVariantList{5.0} << "r3" << "r5";
        // No Long equals 5.5, so = misses and the cursor is at eof.
        QTest::newRow("fraction matches no Long") << "Num" << "=" << QVariantList{5.5} << "eof" << "";
        // > 5.5 skips both fives and lands on 10 (r1).
        QTest::newRow("> fraction") << "Num" << ">" << QVariantList{5.5} << "r1" << "r2";
        // < 5.5 lands on the last five in insertion order, r5.
        QTest::newRow("< fraction") << "Num" << "<" << QVariantList{5.5} << "r5" << "r1";
        // "100" is compared as a number, so every value up to 40 lies below it and the last row,
        // r7, is found; compared as text, "100" would sort before "20".
        QTest::newRow("numbers compare as numbers") << "Num" << "<" << QVariantList{"100"} << "r7" << "eof";
    }
    // Each row opens its own cursor on the shared seek table and only reads.
    void seek()
    {
        QFETCH(QString, index);
        QFETCH(QString, op);
        QFETCH(QVariantList, key);
        QFETCH(QString, found);
        QFETCH(QString, next);
        Recordset rs = seekDb_.openTable("T");
        rs.setIndex(index.toLower()); // index names are case-blind
        rs.seek(op, key);
        // A miss sets noMatch, leaves the cursor at exactly one end, and leaves no current row to
        // read.
        if (found == "eof" || found == "bof") {
            QVERIFY(rs.noMatch());
            QCOMPARE(rs.eof(), found == "eof");
            QCOMPARE(rs.bof(), found == "bof");
            QCOMPARE(errorOf([&] { rs.value("Id"); }), int(err::NoCurrentRecord));
            return;
        }
        // On a hit, checks the found row and the row after it, so a seek that landed in the right
        // group but on the wrong tie would fail.
        QVERIFY(!rs.noMatch());
        QCOMPARE(rs.value("Id").toString(), found);
        rs.moveNext();
        QCOMPARE(rs.eof() ? QStringLiteral("eof") : rs.value("Id").toString(), next);
    }

    // Each refusal is checked on a cursor that no earlier call in this case has moved.
    void seekRefusals()
    {
        Recordset rs = seekDb_.openTable("T");
        // A seek before any index has been chosen is refused.
        QCOMPARE(errorOf([&] { rs.seek(u"=", {"A1"}); }), int(err::NoIndex));
        // An unknown index name is refused when chosen, before any seek.
        QCOMPARE(errorOf([&] { rs.setIndex("Nope"); }), int(err::ItemNotFound));
        rs.setIndex("Num");
        // "vijf" converts to no number, so it cannot be compared with the Long index; "5" in
        // seek_data can.
        QCOMPARE(errorOf([&] { rs.seek(u"=", {"vijf"}); }), int(err::CriteriaMismatch));
        // Num has one field, so two key values are too many.
        QCOMPARE(errorOf([&] { rs.seek(u"=", {1, 2}); }), int(err::InvalidArgument));
        // "<>" is not among the operators seek takes.
        QCOMPARE(errorOf([&] { rs.seek(u"<>", {1}); }), int(err::InvalidArgument));
    }

    // Each row lists the Ids in the order its index gives.
    void order_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("ids");
        // An empty index name falls back to insertion order.
        QTest::newRow("insertion order") << "" << QStringList{"r1", "r2", "r3", "r4", "r5", "r6", "r7"};
        QTest::newRow("compound, Dutch, case-blind") << "Key" << QStringList{"r1", "r2", "r3", "r7", "r4", "r5", "r6"};
        QTest::newRow("Null first, ties kept") << "Uitv" << QStringList{"r3", "r7", "r4", "r1", "r2", "r5", "r6"};
        QTest::newRow("numbers") << "Num" << QStringList{"r6", "r3", "r5", "r1", "r2", "r4", "r7"};
    }
    // Walks the shared table both ways under one index and checks the order and the count.
    void order()
    {
        QFETCH(QString, index);
        QFETCH(QStringList, ids);
        Recordset rs = seekDb_.openTable("T");
        // setIndex("") is used as much as a real name, returning the cursor to insertion order.
        rs.setIndex(index);
        QCOMPARE(rs.value("Id").toString(), ids.first()); // choosing an index goes to its first row
        QCOMPARE(walk(rs, true), ids);
        std::reverse(ids.begin(), ids.end());
        QCOMPARE(walk(rs, false), ids);
        // The count stays 7 after walking to both ends.
        QCOMPARE(rs.recordCount(), 7);
    }

    // Many rows with ties, Nulls and case variants: the cursor's order in both directions, and
    // after turning round anywhere, is the order SQLite's own sort gives.
    void integerKinds_data()
    {
        // A QVariant built from one C++ integer kind.
        QTest::addColumn<QVariant>("value");
        // The number expected back from the stored field.
        QTest::addColumn<qlonglong>("number");
        QTest::newRow("int") << QVariant(int(-7)) << -7LL;
        QTest::newRow("uint") << QVariant(uint(7)) << 7LL;
        QTest::newRow("long long") << QVariant(qlonglong(-1234567)) << -1234567LL;
        QTest::newRow("unsigned long long") << QVariant(qulonglong(1234567)) << 1234567LL;
        QTest::newRow("short") << QVariant::fromValue(short(-300)) << -300LL;
        QTest::newRow("unsigned short") << QVariant::fromValue(ushort(300)) << 300LL;
        QTest::newRow("long") << QVariant::fromValue(long(-70000)) << -70000LL;
        QTest::newRow("unsigned long") << QVariant::fromValue(ulong(70000)) << 70000LL;
        // char 65 goes in as the integer 65, not as a one-letter text.
        QTest::newRow("char") << QVariant::fromValue(char(65)) << 65LL;
        QTest::newRow("signed char") << QVariant::fromValue(static_cast<signed char>(-65)) << -65LL;
        QTest::newRow("unsigned char") << QVariant::fromValue(static_cast<uchar>(200)) << 200LL;
    }
    // Every integer kind of QVariant is one integer alike, whether it is
    // bound as a parameter or stored into a field.
    void integerKinds()
    {
        // Each row stores one value and binds it twice.
        QFETCH(QVariant, value);
        QFETCH(qlonglong, number);
        // The value passed counts as an integer for the layer.
        QVERIFY(dao::isIntegerValue(value));
        // A fresh database per row, so the table holds exactly the one stored value.
        Database db = ws().createDatabase(newPath("kinds.db"));
        TableDef t(QStringLiteral("T"));
        t.appendField(field("N", DataType::Long));
        db.appendTableDef(t);
        Recordset rs = db.openTable("T");
        rs.addNew();
        rs.setValue("N", value);
        rs.update();
        // The same value bound twice: typeof shows it reached SQLite as an integer, and "? = N" is
        // 1 only when it equals what setValue stored.
        Recordset bound = db.openRecordset(QStringLiteral("SELECT typeof(?), ? = N FROM T"), {value, value});
        QCOMPARE(bound.value(0).toString(), QStringLiteral("integer"));
        QCOMPARE(bound.value(1).toInt(), 1);
        rs.moveFirst();
        QCOMPARE(rs.value("N").toLongLong(), number);
        // true, 1.5, the text "1" and the character '1' are not integer kinds, however they might
        // convert.
        for (const QVariant &other : {QVariant(true), QVariant(1.5), QVariant(QStringLiteral("1")), QVariant(QChar(u'1'))})
            QVERIFY(!dao::isIntegerValue(other));
    }

    // orderBy adds rowid after the index fields, because the cursor breaks ties in insertion
    // order.
    void orderAgreesWithSql_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("insertion") << "" << "rowid";
        QTest::newRow("compound") << "Key" << "Serie, Zijde, NR, rowid";
        QTest::newRow("text with Nulls") << "Uitv" << "Uitv, rowid";
        QTest::newRow("numbers with Nulls") << "Num" << "Num, rowid";
    }
    // 700 random rows with Nulls, ties, case variants and accents; the cursor's order under each
    // index must equal SQLite's ORDER BY, read forward, backward and zig-zagging.
    void orderAgreesWithSql()
    {
        QFETCH(QString, index);
        QFETCH(QString, orderBy);
        // A fresh file per row, so each index is checked on the same 700 drawn rows.
        Database db = ws().createDatabase(newPath("big.db"));
        TableDef t(QStringLiteral("T"));
        t.appendField(field("Id", DataType::Long));
        // Serie accepts empty text here and the indexes are not unique, since random draws repeat.
        t.appendField(field("Serie", DataType::Text, 30, false, true));
        t.appendField(field("Zijde", DataType::Byte));
        t.appendField(field("NR", DataType::Integer));
        t.appendField(field("Uitv", DataType::Text, 40, false, true));
        t.appendField(field("Num", DataType::Long));
        // Same three index shapes as the seek table, without the unique Key.
        t.indexes << Index("Key", {"Serie", "Zijde", "NR"}) << Index("Uitv", {"Uitv"}) << Index("Num", {"Num"});
        db.appendTableDef(t);
        // Case pairs, accented letters, empty text and "ij" so the collation decides many
        // comparisons.
        const QStringList texts = {"a", "A", "á", "b", "B", "é", "e", "", "ij", "IJ", "z"};
        // Fixed seed: every run and every row draws the same values.
        QRandomGenerator random(7);
        Recordset rs = db.openTable("T");
        // One transaction around the 700 inserts.
        db.beginTrans();
        for (int i = 0; i < 700; ++i) {
            // Null with probability one in nullOneIn, otherwise a random text: one in 9 for Serie,
            // one in 5 for Uitv; Num is Null one time in 6, else 0 to 49.
            auto pick = [&](int nullOneIn) -> QVariant {
                if (random.bounded(nullOneIn) == 0)
                    return QVariant();
                return texts.at(random.bounded(int(texts.size())));
            };
            addRow(rs, {{"Id", i}, {"Serie", pick(9)}, {"Zijde", random.bounded(3)}, {"NR", random.bounded(3)},
                        {"Uitv", pick(5)},
                        {"Num", random.bounded(6) == 0 ? QVariant() : QVariant(random.bounded(50))}});
        }
        db.commitTrans();

        // The reference order, read from a plain SQL recordset.
        QList<int> expected;
        Recordset sql = db.openRecordset(QStringLiteral("SELECT Id FROM T ORDER BY ") + orderBy);
        for (; !sql.eof(); sql.moveNext())
            expected << sql.value(0).toInt();
        // All 700 rows must be there for the comparison to mean anything.
        QCOMPARE(expected.size(), 700);

        rs.setIndex(index);
        QList<int> forward, backward;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            forward << rs.value("Id").toInt();
        // prepend while walking backward, so backward ends up in forward order and compares with
        // the same list.
        for (rs.moveLast(); !rs.bof(); rs.movePrevious())
            backward.prepend(rs.value("Id").toInt());
        QCOMPARE(forward, expected);
        QCOMPARE(backward, expected);

        // Zig-zag: turning round reads from the keyset, not from the window.
        int pos = 0;
        // pos is the cursor's index in expected from here on.
        rs.moveFirst();
        // 2000 random steps, about two in three forward; a step past either end is skipped, so pos
        // always stays inside expected.
        for (int step = 0; step < 2000; ++step) {
            const bool ahead = random.bounded(3) != 0;
            if (ahead && pos + 1 < expected.size()) {
                rs.moveNext();
                ++pos;
            } else if (!ahead && pos > 0) {
                rs.movePrevious();
                --pos;
            }
            // After every step the row must be the one expected has at pos, including right after
            // a change of direction.
            QCOMPARE(rs.value("Id").toInt(), expected.at(pos));
        }
    }

    // The ends of a table: moving one step past the first or last row is allowed and lands on bof
    // or eof; a second step past is refused.
    void endsOfTheTable()
    {
        Database db = makeSeekTable(newPath("ends.db"));
        Recordset rs = db.openTable("T");
        // Opening a table with rows puts the cursor on its first row.
        QVERIFY(!rs.bof() && !rs.eof());
        // From the first row, movePrevious succeeds and leaves the cursor at bof.
        QCOMPARE(errorOf([&] { rs.movePrevious(); }), 0);
        QVERIFY(rs.bof());
        // At bof there is no further step back.
        QCOMPARE(errorOf([&] { rs.movePrevious(); }), int(err::NoCurrentRecord));
        // moveNext from bof returns to the first row.
        rs.moveNext();
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r1"));
        rs.moveLast();
        rs.moveNext();
        QVERIFY(rs.eof());
        // Likewise at eof no further step forward is allowed.
        QCOMPARE(errorOf([&] { rs.moveNext(); }), int(err::NoCurrentRecord));
        rs.movePrevious();
        // movePrevious from eof returns to the last row.
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r7"));

        // A lambda builds the definition in place so the TableDef needs no name of its own.
        db.appendTableDef([] {
            TableDef e(QStringLiteral("Empty"));
            e.appendField(field("X", DataType::Long));
            return e;
        }());
        Recordset empty = db.openTable("Empty");
        // An empty table starts at both bof and eof with a count of 0.
        QVERIFY(empty.bof() && empty.eof());
        QCOMPARE(empty.recordCount(), 0);
        // Unlike in a table with rows, even moveFirst fails where there is no row.
        QCOMPARE(errorOf([&] { empty.moveFirst(); }), int(err::NoCurrentRecord));
        QCOMPARE(errorOf([&] { empty.moveNext(); }), int(err::NoCurrentRecord));
    }

    // Writes through the cursor: where it stands afterwards.
    void positionAfterWrites()
    {
        // Cursor position after update, addNew and deleteRecord, and after a failed update.
        Database db = makeSeekTable(newPath("writes.db"));
        Recordset rs = db.openTable("T");
        rs.setIndex("Key");
        rs.seek(u"=", {"A1", 1, 2}); // r2
        rs.edit();
        rs.setValue("Serie", "B2"); // now between r4 (B2/1/1) and r5 (b2/2/1)
        rs.update();
        // After update the cursor stays on the edited row at its new place in Key order: r1, r3,
        // r7, r4 (B2/1/1), r2 (B2/1/2), r5, r6.
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r2"));
        QCOMPARE(rs.value("Serie").toString(), QStringLiteral("B2"));
        rs.moveNext();
        // The row after r2's new place is r5 (b2/2/1).
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r5"));
        rs.movePrevious();
        rs.movePrevious();
        // Two steps back from r5 pass r2 and land on r4.
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r4"));

        // addNew leaves the cursor where it was; lastModified finds the new row.
        rs.addNew();
        // Serie A0 sorts before every A1, so the new row becomes the first in Key order.
        rs.setValue("Id", "r8");
        rs.setValue("Serie", "A0");
        rs.update();
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r4"));
        rs.moveToLastModified();
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r8"));
        // From r8, the first row, the next is r1.
        rs.moveNext();
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r1"));

        // After deleting there is no current row; moving goes on from where it stood.
        rs.deleteRecord();
        QCOMPARE(errorOf([&] { rs.value("Id"); }), int(err::NoCurrentRecord));
        QCOMPARE(errorOf([&] { rs.edit(); }), int(err::NoCurrentRecord));
        // moveNext continues from the deleted r1's place and reaches r3.
        rs.moveNext();
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r3"));
        rs.moveFirst();
        // r8 is still first in Key order.
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r8"));
        // 7 rows: the seven original ones plus r8, minus r1.
        QCOMPARE(rs.recordCount(), 7);

        // A failed update keeps the edit: cancel it and the row is as it was.
        rs.seek(u"=", {"Ä1"}); // r3: Ä1/1/1
        // Lands on r3 (Ä1/1/1).
        rs.edit();
        rs.setValue("Serie", "C3"); // C3/1/1 exists: r6
        // C3/1/1 is already r6's key, so the unique Key refuses the update.
        QCOMPARE(errorOf([&] { rs.update(); }), int(err::Duplicate));
        // The edit stays open after a failed update, so values can be changed and update tried
        // again.
        QCOMPARE(rs.editMode(), EditMode::Edit);
        // C3/1/9 clashes with no row, so this update succeeds.
        rs.setValue("NR", 9);
        rs.update();
        QCOMPARE(rs.value("NR").toInt(), 9);
        rs.edit();
        rs.setValue("Serie", "C3");
        rs.setValue("NR", 1);
        // C3/1/1 clashes again, this time followed by cancelUpdate instead of a retry.
        QCOMPARE(errorOf([&] { rs.update(); }), int(err::Duplicate));
        rs.cancelUpdate();
        // The cancelled edit leaves the row as last stored: NR 9.
        QCOMPARE(rs.value("NR").toInt(), 9);
        // With no edit pending, both a second cancelUpdate and a setValue are refused.
        QCOMPARE(errorOf([&] { rs.cancelUpdate(); }), int(err::UpdateWithoutEdit));
        QCOMPARE(errorOf([&] { rs.setValue("NR", 1); }), int(err::UpdateWithoutEdit));
    }

    // Every cursor sees what others wrote at its next move: other cursors, SQL, other connections.
    void noStaleRows_data()
    {
        // Which path the changes take to the reader.
        QTest::addColumn<int>("via"); // 0 another cursor, 1 SQL, 2 another connection
        QTest::addColumn<JournalMode>("journal");
        QTest::newRow("cursor") << 0 << JournalMode::Wal;
        QTest::newRow("SQL") << 1 << JournalMode::Wal;
        QTest::newRow("other connection") << 2 << JournalMode::Wal;
        QTest::newRow("other connection, rollback journal") << 2 << JournalMode::Rollback;
    }
    // The reader reads ahead before the changes, so its next three moves show whether that
    // read-ahead was discarded.
    void noStaleRows()
    {
        QFETCH(int, via);
        QFETCH(JournalMode, journal);
        const QString path = newPath("fresh.db");
        Database db = makeSeekTable(path, journal);
        // Only via 2 opens a second connection; otherwise "other" is the same connection as the
        // reader's.
        Database other = via == 2 ? ws().openDatabase(path) : db;
        Recordset reader = db.openTable("T");
        // Num order: r6 (Null), r3, r5, r1, r2, r4, r7.
        reader.setIndex("Num");
        reader.moveFirst(); // r6 (Null), with the next rows read ahead
        QCOMPARE(reader.value("Id").toString(), QStringLiteral("r6"));

        auto sql = [&](const QString &statement, const QVariantList &params) { other.execute(statement, params); };
        if (via == 0) {
            Recordset writer = other.openTable("T");
            writer.setIndex("Num");
            // The writer takes r3, the row right after the reader's.
            writer.seek(u"=", {5}); // r3, the next row of the reader
            writer.deleteRecord();
            // r9 with Num 1 sorts between r6 (Null) and r5 (5).
            addRow(writer, {{"Id", "r9"}, {"Num", 1}});
            // Num 10 is r1, two rows ahead of the reader.
            writer.seek(u"=", {10});
            writer.edit();
            writer.setValue("Uitv", "nieuw");
            writer.update();
        } else {
            // The same three changes as plain SQL, on the reader's connection or on the second
            // one.
            sql("DELETE FROM T WHERE Id = ?", {"r3"});
            sql("INSERT INTO T(Id, Num) VALUES(?, ?)", {"r9", 1});
            sql("UPDATE T SET Uitv = ? WHERE Num = ?", {"nieuw", 10});
        }
        reader.moveNext();
        // The deleted r3 is skipped and the new r9 appears.
        QCOMPARE(reader.value("Id").toString(), QStringLiteral("r9"));
        reader.moveNext();
        QCOMPARE(reader.value("Id").toString(), QStringLiteral("r5"));
        reader.moveNext();
        // The third move reaches r1 with its changed Uitv.
        QCOMPARE(reader.value("Uitv").toString(), QStringLiteral("nieuw"));
        // 7 rows: one deleted and one added.
        QCOMPARE(reader.recordCount(), 7);
    }

    // ------------------------------------------------------------- enforcement

    void refusals_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QVariant>("value");
        // Per-value checks fail in setValue; rules needing the whole row or other rows fail in
        // update.
        QTest::addColumn<bool>("atUpdate"); // refused by update rather than by setValue
        // The error number the layer is expected to raise.
        QTest::addColumn<int>("error");
        QTest::newRow("required") << "Lied" << QVariant() << true << 3314;
        QTest::newRow("zero length") << "Lied" << QVariant("") << true << 3315;
        // 41 characters for a 40-character field.
        QTest::newRow("text too long") << "Lied" << QVariant(QString(41, 'x')) << false << 3163;
        QTest::newRow("byte over 255") << "Zijde" << QVariant(256) << false << 6;
        QTest::newRow("byte negative") << "Zijde" << QVariant(-1) << false << 6;
        QTest::newRow("integer over 32767") << "NR" << QVariant(32768) << false << 6;
        // 2^31 is one past the largest Long.
        QTest::newRow("long over 2^31") << "TypeNR" << QVariant(qint64(1) << 31) << false << 6;
        QTest::newRow("number from words") << "NR" << QVariant("twaalf") << false << 3421;
        QTest::newRow("date from words") << "Tijd" << QVariant("morgen") << false << 3421;
        // NR 2 on side 1 of cd1 repeats Twee's key in the unique Serie_Zijde_NR index, cd1
        // matching CD1 case-blind.
        QTest::newRow("duplicate key") << "NR" << QVariant(2) << true << 3022;
        // No CdInfo row holds CD9, so the relation refuses the song.
        QTest::newRow("carrier missing") << "SerieNR" << QVariant("CD9") << true << 3201;
    }
    // One new row per case with every other required field valid, so only the field under test can
    // cause the refusal.
    void refusals()
    {
        QFETCH(QString, fieldName);
        QFETCH(QVariant, value);
        QFETCH(bool, atUpdate);
        QFETCH(int, error);
        Database db = makeCatalogue(newPath("refuse.klt"));
        fillCatalogue(db);
        // TypeNR lives in CdInfo; every other field under test is in Klanto.
        Recordset rs = db.openTable(fieldName == "TypeNR" ? "CdInfo" : "Klanto");
        rs.addNew();
        if (fieldName == "TypeNR") {
            // CD3 is a new unique serie, and PlaatsNR 0 names the place fillCatalogue added.
            rs.setValue("SerieNR", "CD3");
            rs.setValue("Titel", "Derde");
            rs.setValue("PlaatsNR", 0);
        } else {
            rs.setValue("Lied", "Drie");
            rs.setValue("Zijde", 1);
            rs.setValue("NR", 3);
            rs.setValue("SerieNR", "cd1"); // the parent matches without regard to case
        }
        // The field's value before the refused set: Null for Tijd, otherwise the value set just
        // above.
        const QVariant before = rs.value(fieldName);
        // When the refusal belongs to update, setValue must succeed (0).
        QCOMPARE(errorOf([&] { rs.setValue(fieldName, value); }), atUpdate ? 0 : error);
        if (atUpdate)
            QCOMPARE(errorOf([&] { rs.update(); }), error);
        else
            QCOMPARE(rs.value(fieldName), before); // a refused value never reaches the row
        // Either way the pending addNew survives the refusal.
        QCOMPARE(rs.editMode(), EditMode::AddNew);
        // The cursor stays usable: the same row with a good value is stored.
        const QVariant good = fieldName == "TypeNR" ? QVariant(0)
                              : fieldName == "NR"   ? QVariant(3)
                              : fieldName == "SerieNR" ? QVariant("CD1")
                              : fieldName == "Zijde"   ? QVariant(1)
                              : fieldName == "Tijd"    ? QVariant()
                                                       : QVariant("Drie");
        // Each good value keeps the rules: TypeNR 0 exists in Types, NR 3 frees the key, CD1
        // exists, Zijde 1 fits a Byte, Tijd may be Null, Drie fills Lied.
        rs.setValue(fieldName, good);
        rs.update();
        // 3: the two rows fillCatalogue put in the table, plus this one.
        QCOMPARE(rs.recordCount(), 3);
    }

    // Raw SQL is held to the same rules and gives the same numbers.
    void sqlRefusals_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("error");
        // The four bound values are Lied, Zijde, NR and SerieNR.
        const QString song = QStringLiteral("INSERT INTO Klanto(Lied, Zijde, NR, SerieNR) VALUES(?, ?, ?, ?)");
        QTest::newRow("required") << song << QVariantList{QVariant(), 1, 3, "CD1"} << 3314;
        QTest::newRow("zero length") << song << QVariantList{"", 1, 3, "CD1"} << 3315;
        QTest::newRow("too long") << song << QVariantList{QString(41, 'x'), 1, 3, "CD1"} << 3163;
        QTest::newRow("byte range") << song << QVariantList{"Drie", 300, 3, "CD1"} << 6;
        QTest::newRow("not a number") << song << QVariantList{"Drie", "een", 3, "CD1"} << 3421;
        // cd1 matches CD1 case-blind, so NR 2 on side 1 repeats Twee's key.
        QTest::newRow("duplicate") << song << QVariantList{"Drie", 1, 2, "cd1"} << 3022;
        QTest::newRow("child without parent") << song << QVariantList{"Drie", 1, 3, "CD9"} << 3201;
        // Moves the song with NR 1 to a serie no CdInfo row holds.
        QTest::newRow("child moved to no parent") << "UPDATE Klanto SET SerieNR = ? WHERE NR = 1" << QVariantList{"CD9"}
                                                  << 3201;
        // CD1 still has two songs, so it cannot go.
        QTest::newRow("parent with children deleted") << "DELETE FROM CdInfo WHERE SerieNR = ?" << QVariantList{"CD1"}
                                                      << 3200;
        // Changing CD1's key would strand its songs, as no cascade is set.
        QTest::newRow("parent key changed") << "UPDATE CdInfo SET SerieNR = ? WHERE SerieNR = ?"
                                            << QVariantList{"CD7", "CD1"} << 3200;
        // Type 0 is still named by both CdInfo rows.
        QTest::newRow("type still named") << "DELETE FROM Types" << QVariantList{} << 3200;
        // The row name gives the rule: a Boolean holds -1 or 0, so 1 is refused.
        QTest::newRow("boolean must be -1 or 0") << "UPDATE CdInfo SET Multi = 1" << QVariantList{} << 3421;
    }
    // A refused statement leaves every table as it was.
    void sqlRefusals()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, error);
        Database db = makeCatalogue(newPath("sqlrefuse.klt"));
        fillCatalogue(db);
        QCOMPARE(errorOf([&] { db.execute(sql, params); }), error);
        // Still two rows in each table, so nothing was partly applied.
        QCOMPARE(db.openRecordset("SELECT count(*) FROM Klanto").value(0).toInt(), 2);
        QCOMPARE(db.openRecordset("SELECT count(*) FROM CdInfo").value(0).toInt(), 2);
    }

    // Relations through a cursor, with what stays allowed.
    void relationsThroughCursor()
    {
        Database db = makeCatalogue(newPath("rel.klt"));
        fillCatalogue(db);
        // Table and index names are given in other cases than defined; both are found.
        Recordset cds = db.openTable("CDInfo");
        cds.setIndex("serienr");
        cds.seek(u"=", {"cd1"});
        // CD1 has songs, so the enforced relation refuses its deletion.
        QCOMPARE(errorOf([&] { cds.deleteRecord(); }), int(err::ReferencedByChild));
        cds.edit();
        cds.setValue("SerieNR", "CD5");
        // A new key would strand CD1's songs.
        QCOMPARE(errorOf([&] { cds.update(); }), int(err::ReferencedByChild));
        cds.setValue("SerieNR", "cd1"); // same key under the collation: the songs still match
        cds.update();
        cds.seek(u"=", {"CD2"});
        // The relation is satisfied, so the deletion goes through.
        cds.deleteRecord(); // no songs
        // Only CD1 is left.
        QCOMPARE(cds.recordCount(), 1);

        Recordset songs = db.openTable("Klanto");
        songs.setIndex("Serie_Zijde_NR");
        // CD1/1/1 is Een.
        songs.seek(u"=", {"CD1", 1, 1});
        songs.edit();
        songs.setValue("SerieNR", "CD2");
        // CD2 was deleted above, so the song would have no parent.
        QCOMPARE(errorOf([&] { songs.update(); }), int(err::ParentRequired));
        // Drops the refused edit so the row can be deleted.
        songs.cancelUpdate();
        songs.deleteRecord();
        // The leading field alone finds Twee, the last song of CD1.
        songs.seek(u"=", {"CD1"});
        songs.deleteRecord();
        cds.seek(u"=", {"CD1"});
        cds.deleteRecord(); // its last song is gone
        // No CdInfo rows remain.
        QCOMPARE(cds.recordCount(), 0);
    }

    void cascadesAndUnenforced()
    {
        // Relations on tables without indexes, and a relation over data that breaks it.
        Database db = ws().createDatabase(newPath("cascade.db"));
        for (const char *name : {"P", "C"}) {
            TableDef t(QString::fromLatin1(name));
            t.appendField(field("K", DataType::Text, 10));
            db.appendTableDef(t);
        }
        // Both cascades: a changed parent key is carried to children, a deleted parent takes its
        // children.
        Relation r("R", "P", "C", rel::UpdateCascade | rel::DeleteCascade);
        r.appendField("K", "K");
        db.appendRelation(r);
        db.execute("INSERT INTO P VALUES('a')");
        // 'A' matches the parent 'a' case-blind, so it is accepted as a child.
        db.execute("INSERT INTO C VALUES('A')");
        db.execute("INSERT INTO C VALUES(NULL)"); // a Null key needs no parent
        // The child follows its parent to the new key; the count finds it through a case-blind
        // match on 'B'.
        db.execute("UPDATE P SET K = 'b'");
        QCOMPARE(db.openRecordset("SELECT count(*) FROM C WHERE K = 'B'").value(0).toInt(), 1);
        db.execute("DELETE FROM P");
        // Deleting P takes 'A' with it; only the Null child remains.
        QCOMPARE(db.openRecordset("SELECT count(*) FROM C").value(0).toInt(), 1);
        // Relation names are found without regard to case.
        db.deleteRelation("r");
        // With the relation gone, a child without a parent is accepted.
        db.execute("INSERT INTO C VALUES('zonder')");
        Relation loose("Loose", "P", "C", rel::DontEnforce);
        loose.appendField("K", "K");
        db.appendRelation(loose); // data that breaks the rule is no bar when it is not enforced
        // Found under another case, with DontEnforce as its only attribute.
        QCOMPARE(db.relation("LOOSE").attributes, int(rel::DontEnforce));
    }

    // ------------------------------------------------------------- metadata

    void metadataRoundTrip()
    {
        const QString path = newPath("meta.klt");
        // Closed and reopened, so everything below is read from the file, not from the connection
        // that made it.
        makeCatalogue(path).close();
        Database db = ws().openDatabase(path);
        QStringList tables;
        for (const TableDef &t : db.tableDefs())
            tables << t.name;
        QCOMPARE(tables, (QStringList{"Klanto", "CdInfo", "Types", "Plaatsen"}));

        // Found case-blind; the stored spelling comes back.
        const TableDef cd = db.tableDef("CDINFO");
        QCOMPARE(cd.name, QStringLiteral("CdInfo"));
        QStringList fields;
        // name:type:size:required:zeroLength:position, with the two flags printed as 1 or 0.
        for (const Field &f : cd.fields)
            fields << QStringLiteral("%1:%2:%3:%4:%5:%6")
                          .arg(f.name, dataTypeName(f.type))
                          .arg(f.size)
                          .arg(f.required)
                          .arg(f.allowZeroLength)
                          .arg(f.ordinalPosition);
        // The Date type's name reads Date/Time.
        QCOMPARE(fields, (QStringList{"SerieNR:Text:30:1:0:0", "Titel:Text:50:1:0:1", "TypeNR:Long:0:1:0:2",
                                      "Multi:Boolean:0:0:0:3", "Reeks:Boolean:0:0:0:4", "Prijs:Currency:0:0:0:5",
                                      "PlaatsNR:Long:0:1:0:6", "KoopDatum:Date/Time:0:0:0:7"}));
        // A field lookup in another case returns the stored spelling.
        QCOMPARE(db.tableDef("Plaatsen").field("Plaatsnr").name, QStringLiteral("PlaatsNR"));
        QCOMPARE(db.tableDef("Types").field("omschrijving").allowZeroLength, true);

        const TableDef klanto = db.tableDef("Klanto");
        QStringList indexes;
        // "!" marks a unique index.
        for (const Index &i : klanto.indexes)
            indexes << i.name + QLatin1Char('=') + i.fields.join(QLatin1Char(',')) + (i.unique ? "!" : "");
        QCOMPARE(indexes, (QStringList{"Lied=Lied,Uitvoerder,SerieNR", "Uitvoerder=Uitvoerder,Lied,SerieNR",
                                       "SerieNR=SerieNR", "Serie_Zijde_NR=SerieNR,Zijde,NR!"}));
        // Table and index names are both case-blind here.
        QVERIFY(db.hasIndex("cdinfo", "SOORT"));
        // Index names are per table: Soort exists only on CdInfo.
        QVERIFY(!db.hasIndex("Types", "Soort"));

        QStringList relations;
        // Each relation printed as parent.field>child.field:attributes; 0 means enforced without
        // cascades.
        for (const Relation &r : db.relations())
            relations << QStringLiteral("%1:%2.%3>%4.%5:%6")
                             .arg(r.name, r.table, r.fields.first().name, r.foreignTable, r.fields.first().foreignName)
                             .arg(r.attributes);
        QCOMPARE(relations, (QStringList{"Rel_CD2Song:CdInfo.SerieNR>Klanto.SerieNR:0",
                                         "Rel_Type2CD:Types.TypeNR>CdInfo.TypeNR:0",
                                         "Rel_CD2Plaats:Plaatsen.PlaatsNR>CdInfo.PlaatsNR:0"}));

        const QList<Property> props = db.properties("CdInfo", "Reeks");
        // All fourteen properties appended by makeCatalogue.
        QCOMPARE(props.size(), 14);
        QCOMPARE(props.at(4).name, QStringLiteral("GUID"));
        QCOMPARE(props.at(4).value.toByteArray(), QByteArray::fromHex("3f003f003f003f003f003f0075003f00"));
        QCOMPARE(props.at(6).type, DataType::Memo);
        QCOMPARE(props.at(6).value.toString(), QStringLiteral("0;Nee;-1;Ja"));
        // -1 comes back as an int QVariant.
        QCOMPARE(props.at(0).value, QVariant(-1));
        QCOMPARE(props.at(12).value, QVariant(true));
        // The same properties reach a field of the TableDef.
        QCOMPARE(cd.field("Multi").properties.size(), 14);
        // Field and property names are both found case-blind.
        QCOMPARE(db.property("CdInfo", "multi", "listwidth").value.toString(), QStringLiteral("0"));
        QCOMPARE(errorOf([&] { db.property("CdInfo", "Multi", "Format"); }), int(err::PropertyNotFound));
        // guid exists as GUID, so appending it is refused.
        QCOMPARE(errorOf([&] { db.appendProperty("CdInfo", "Multi", {"guid", DataType::Binary, QByteArray("x")}); }),
                 int(err::ObjectExists));
        QCOMPARE(errorOf([&] { db.tableDef("Nope"); }), int(err::ItemNotFound));
        // The locale the file was created with, and the collation derived from it.
        QCOMPARE(db.locale(), QString::fromLatin1(dbLangDutch));
        QCOMPARE(db.collationLocale(), QStringLiteral("nl"));
    }

    void creationErrors_data()
    {
        // Position in the calls list of creationErrors.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("error");
        QTest::newRow("index name in use") << 0 << 3284;
        QTest::newRow("index on missing table") << 1 << 3078;
        QTest::newRow("index on missing field") << 2 << 3265;
        QTest::newRow("unique index over duplicates") << 3 << 3022;
        QTest::newRow("index without fields") << 4 << 3264;
        QTest::newRow("relation name in use") << 5 << 3367;
        QTest::newRow("relation to missing table") << 6 << 3078;
        QTest::newRow("relation on missing field") << 7 << 3265;
        QTest::newRow("relation over orphans") << 8 << 3201;
        QTest::newRow("relation of unlike fields") << 9 << 3368;
        QTest::newRow("table name in use") << 10 << 3010;
        QTest::newRow("table name with a dot") << 11 << 3125;
        QTest::newRow("field twice") << 12 << 3191;
        QTest::newRow("table without fields") << 13 << 3264;
        QTest::newRow("table in a relation deleted") << 14 << 3303;
    }
    // Each row runs one refused creation on a filled catalogue, then checks that nothing of it
    // stayed.
    void creationErrors()
    {
        QFETCH(int, which);
        QFETCH(int, error);
        Database db = makeCatalogue(newPath("create.klt"));
        fillCatalogue(db);
        db.execute("DROP TRIGGER \"pxrel.Rel_CD2Song.ci\""); // lets an orphan in for case 8
        // Klanto now has Een (NR 1), Twee (NR 2) and Wees (NR 1) under series CD1, CD1 and CD8.
        db.execute("INSERT INTO Klanto(Lied, Zijde, NR, SerieNR) VALUES('Wees', 1, 1, 'CD8')");
        // X and x are one name case-blind, so this definition repeats a field.
        TableDef dup(QStringLiteral("Dup"));
        dup.appendField(field("X", DataType::Long));
        dup.appendField(field("x", DataType::Long));
        // In the order of the rows in creationErrors_data. Case 0: "lied" already names an index;
        // 3: NR 1 appears twice, so it cannot be unique; 9: a text field against an Integer; 10:
        // KLANTO exists; 14: Types is parent of Rel_Type2CD.
        const QList<std::function<void()>> calls = {
            [&] { db.appendIndex("Klanto", Index("lied", {"Lied"})); },
            [&] { db.appendIndex("Nope", Index("Lied", {"Lied"})); },
            [&] { db.appendIndex("Klanto", Index("Nieuw", {"Lied", "Nope"})); },
            [&] { db.appendIndex("Klanto", Index("NrUniek", {"NR"}, true)); },
            [&] { db.appendIndex("Klanto", Index("Leeg", {})); },
            [&] { db.appendRelation(Relation("rel_cd2song", "CdInfo", "Klanto")); },
            [&] {
                Relation r("Nieuw", "Nope", "Klanto");
                r.appendField("SerieNR", "SerieNR");
                db.appendRelation(r);
            },
            [&] {
                Relation r("Nieuw", "CdInfo", "Klanto");
                r.appendField("SerieNR", "Nope");
                db.appendRelation(r);
            },
            [&] {
                Relation r("Nieuw", "CdInfo", "Klanto");
                r.appendField("SerieNR", "SerieNR");
                db.appendRelation(r);
            },
            [&] {
                Relation r("Nieuw", "CdInfo", "Klanto");
                r.appendField("SerieNR", "NR");
                db.appendRelation(r);
            },
            [&] {
                TableDef t(QStringLiteral("KLANTO"));
                t.appendField(field("X", DataType::Long));
                db.appendTableDef(t);
            },
            [&] {
                TableDef t(QStringLiteral("A.B"));
                t.appendField(field("X", DataType::Long));
                db.appendTableDef(t);
            },
            [&] { db.appendTableDef(dup); },
            [&] { db.appendTableDef(TableDef(QStringLiteral("Leeg"))); },
            [&] { db.deleteTableDef("Types"); },
        };
        // Only the chosen call runs.
        QCOMPARE(errorOf(calls.at(which)), error);
        // A refused creation leaves nothing behind.
        QVERIFY(!db.hasIndex("Klanto", "NrUniek"));
        // Cases 6 to 9 all name their relation Nieuw.
        QVERIFY(!db.hasRelation("Nieuw"));
        // Dup and Leeg are the tables cases 12 and 13 tried to make.
        QVERIFY(!db.hasTableDef("Dup") && !db.hasTableDef("Leeg"));
        // Still only the four catalogue tables.
        QCOMPARE(db.tableDefs().size(), 4);
        // Index names are per table.
        db.appendIndex("Types", Index("SerieNR", {"TypeText"}));
    }

    // ------------------------------------------------------------- SQL

    void sqlRecordsets()
    {
        // SQL reads through openRecordset and writes through execute, with values passed as
        // parameters.
        Database db = makeCatalogue(newPath("sql.klt"));
        fillCatalogue(db);
        Recordset songs = db.openTable("Klanto");
        // "cd1" joins CD1 case-blind.
        addRow(songs, {{"Lied", "Drie"}, {"Uitvoerder", "ALFA"}, {"Zijde", 2}, {"NR", 1}, {"SerieNR", "cd1"},
                       {"Tijd", QTime(0, 3, 30)}});
        // Quotes and an accented capital, matched later by a spelling in another case.
        addRow(songs, {{"Lied", "Vier"}, {"Uitvoerder", "É\"o'"}, {"Zijde", 2}, {"NR", 2}, {"SerieNR", "CD2"},
                       {"Tijd", QTime(0, 2, 30)}});

        // Joins, grouping by the collation, aggregates, and both SerieNR fields by table.
        Recordset rs = db.openRecordset(
            "SELECT CdInfo.*, Klanto.SerieNR, count(*) AS n, sum(Tijd) AS t FROM CdInfo INNER JOIN Klanto "
            "ON CdInfo.SerieNR = Klanto.SerieNR GROUP BY CdInfo.SerieNR ORDER BY CdInfo.Titel DESC");
        // One group per CD: CD1 with Een, Twee and Drie, CD2 with Vier; Titel DESC puts Tweede
        // before Eerste.
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.value("titel").toString(), QStringLiteral("Tweede"));
        rs.moveNext();
        // CD1's group has three songs.
        QCOMPARE(rs.value("N").toInt(), 3);
        // Een and Twee have no Tijd, so the sum is Drie's 3:30 alone.
        QCOMPARE(timeOf(rs.value("t").toDouble()), QTime(0, 3, 30));
        // The Currency field reads as the double 12.34.
        QCOMPARE(rs.value("Prijs"), QVariant(12.34));
        // Multi was never set and reads as false.
        QCOMPARE(rs.value("Multi"), QVariant(false));
        // The table prefix picks Klanto's SerieNR out of the two; it may hold "cd1" or "CD1",
        // hence toUpper.
        QCOMPARE(rs.value("Klanto.SerieNR").toString().toUpper(), QStringLiteral("CD1"));
        rs.moveNext();
        QVERIFY(rs.eof());
        rs.moveFirst();
        QVERIFY(!rs.bof());
        // An SQL recordset cannot be edited or searched with seek, and unknown column names are
        // refused.
        QCOMPARE(errorOf([&] { rs.edit(); }), int(err::ReadOnly));
        QCOMPARE(errorOf([&] { rs.seek(u"=", {1}); }), int(err::NotSupported));
        QCOMPARE(errorOf([&] { rs.value("Nope"); }), int(err::ItemNotFound));

        // Values only as parameters; quotes stay as typed.
        const QString performer = QStringLiteral("Zeg \"ja\" en 'nee'");
        // execute returns the number of rows changed: the three songs of CD1.
        QCOMPARE(db.execute("UPDATE Klanto SET Uitvoerder = ? WHERE SerieNR = ?", {performer, "CD1"}), qint64(3));
        QCOMPARE(db.openRecordset("SELECT count(*) FROM Klanto WHERE Uitvoerder = ?", {performer}).value(0).toInt(), 3);
        // Found case-blind, quotes kept as typed.
        QCOMPARE(db.openRecordset("SELECT count(*) FROM Klanto WHERE Uitvoerder = ?", {"é\"O'"}).value(0).toInt(), 1);
        // Pattern: a letter from d to t, anything, e, then one character. Een (E, "", e, n) and
        // Twee (T, w, e, e) match; Drie has nothing after its e, and V lies past t.
        QCOMPARE(db.openRecordset("SELECT count(*) FROM Klanto WHERE jetlike(Lied, ?)", {"[d-t]*e?"}).value(0).toInt(), 2);
        // upper folds accented letters too.
        QCOMPARE(db.openRecordset("SELECT upper(?)", {"één"}).value(0).toString(), QStringLiteral("ÉÉN"));
        // Reeks was never set, so both CD rows match false.
        QCOMPARE(db.openRecordset("SELECT Titel FROM CdInfo WHERE Reeks = ?", {false}).recordCount(), 2);
        // openRecordset takes only reading statements.
        QCOMPARE(errorOf([&] { db.openRecordset("DELETE FROM Klanto"); }), int(err::InvalidOperation));
        // A text holding two statements is refused.
        QCOMPARE(errorOf([&] { db.execute("SELECT 1; DELETE FROM Klanto"); }), int(err::InvalidArgument));
        // A placeholder with no value given is refused.
        QCOMPARE(errorOf([&] { db.execute("UPDATE Klanto SET NR = ?"); }), int(err::InvalidArgument));
    }

    void jetLike_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        // Case-blind: "abba*" matches "Abba Gold".
        QTest::newRow("star") << "Abba Gold" << "abba*" << true;
        QTest::newRow("question") << "Tijd" << "t?jd" << true;
        // # matches one digit, so "AB2" does not match.
        QTest::newRow("digit") << "A12" << "A#2" << true;
        QTest::newRow("digit refuses letter") << "AB2" << "A#2" << false;
        QTest::newRow("class") << "Beta" << "[a-c]*" << true;
        // [!...] matches one character outside the class; B lies inside a-c.
        QTest::newRow("negated class") << "Beta" << "[!a-c]*" << false;
        QTest::newRow("accent counts") << "Café" << "cafe" << false;
        QTest::newRow("case does not") << "CAFÉ" << "café" << true;
        // A star inside brackets is a literal star.
        QTest::newRow("literal star") << "a*b" << "a[*]b" << true;
        // A pattern must cover the whole text, unlike a prefix search.
        QTest::newRow("whole text") << "Abba" << "Abb" << false;
    }
    // jetlike is callable from SQL on a database freshly made for each row.
    void jetLike()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        Database db = ws().createDatabase(newPath("like.db"));
        QCOMPARE(db.openRecordset("SELECT jetlike(?, ?)", {value, pattern}).value(0).toInt(), matches ? 1 : 0);
    }

    // LIKE tells apart what the collation tells apart.
    void sqlLike_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ascii case") << "ABBA" << "abba" << true;
        QTest::newRow("accented capital") << "Émile" << "émile" << true;
        QTest::newRow("accent counts") << "Emile" << "émile" << false;
        QTest::newRow("greek case") << "ΣΟΦΙΑ" << "σοφια" << true;
        QTest::newRow("sharp s folds to ss") << "Straße" << "STRASSE" << true;
        // 'e' followed by a combining acute accent (U+0301) equals É.
        QTest::newRow("decomposed accent") << QString("Cafe") + QChar(0x301) << "CAFÉ" << true;
        QTest::newRow("percent") << "Dancing Queen" << "%queen" << true;
        // _ takes one character, the accented É included.
        QTest::newRow("underscore is one character") << "Été" << "_té" << true;
        // Under ESCAPE '\', \% is a literal percent and the following % matches the rest.
        QTest::newRow("escaped percent") << "100% Pure" << "100\\%%" << true;
        QTest::newRow("escaped percent is literal") << "1000 Pure" << "100\\%%" << false;
        // \_ is a literal underscore, which "Xunder" does not begin with.
        QTest::newRow("escaped underscore") << "Xunder" << "\\_under" << false;
        // The C++ text "ac\\\\dc" is the pattern ac\\dc: an escaped backslash matching the one in
        // AC\DC.
        QTest::newRow("escaped escape") << "AC\\DC" << "ac\\\\dc" << true;
        QTest::newRow("escape at the end matches nothing") << "a\\" << "a\\" << false;
        // LIKE has no bracket classes; the brackets must appear as typed.
        QTest::newRow("brackets are plain") << "Song [Live]" << "%[live]" << true;
    }
    // Each pattern is tried with and without ESCAPE, and against a Null pattern.
    void sqlLike()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        Database db = ws().createDatabase(newPath("sqllike.db"));
        QCOMPARE(db.openRecordset("SELECT ? LIKE ? ESCAPE '\\'", {value, pattern}).value(0).toInt(), matches ? 1 : 0);
        // Without ESCAPE a backslash is a plain character, so patterns holding one are checked
        // only with ESCAPE.
        if (!pattern.contains('\\'))
            QCOMPARE(db.openRecordset("SELECT ? LIKE ?", {value, pattern}).value(0).toInt(), matches ? 1 : 0);
        // A Null pattern gives Null, not false.
        QVERIFY(db.openRecordset("SELECT ? LIKE NULL", {value}).value(0).isNull());
        // An escape of two characters is refused.
        QCOMPARE(errorOf([&] { db.openRecordset("SELECT 'a' LIKE 'a' ESCAPE 'xy'"); }), int(err::Generic));
    }

    // Values in and out, and the storage form SQL sees.
    void valueForms_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QVariant>("written");
        // What the cursor reads back.
        QTest::addColumn<QVariant>("read");
        // What SQL sees in the stored column.
        QTest::addColumn<QVariant>("stored");
        // Currency is kept in ten-thousandths: 12.34 × 10000 = 123400.
        QTest::newRow("currency") << "Prijs" << QVariant(12.34) << QVariant(12.34) << QVariant(qint64(123400));
        // The text "0.5" becomes 0.5 × 10000 = 5000.
        QTest::newRow("currency from text") << "Prijs" << QVariant("0.5") << QVariant(0.5) << QVariant(qint64(5000));
        // true is stored as -1.
        QTest::newRow("boolean true") << "Reeks" << QVariant(true) << QVariant(true) << QVariant(qint64(-1));
        // A Boolean left Null reads as false and is stored as 0.
        QTest::newRow("boolean Null") << "Reeks" << QVariant() << QVariant(false) << QVariant(qint64(0));
        // 2001-02-03 is 36925 days after 1899-12-30, the day dateHelpers shows as 0.
        QTest::newRow("date") << "KoopDatum" << QVariant(QDate(2001, 2, 3)) << QVariant(36925.0) << QVariant(36925.0);
        // One day before day 0 plus a quarter day: -1.25, the fraction counted away from zero.
        QTest::newRow("date and time") << "KoopDatum" << QVariant(QDateTime(QDate(1899, 12, 29), QTime(6, 0)))
                                       << QVariant(-1.25) << QVariant(-1.25);
        // 2.5 lies halfway and goes to the even neighbour, 2.
        QTest::newRow("long rounds half to even") << "TypeNR" << QVariant(2.5) << QVariant(2) << QVariant(qint64(2));
        // A number written into a Text field becomes its text.
        QTest::newRow("text from number") << "Titel" << QVariant(42) << QVariant("42") << QVariant("42");
        QTest::newRow("empty text is not Null") << "Titel" << QVariant("") << QVariant("") << QVariant("");
        QTest::newRow("Null text") << "Titel" << QVariant() << QVariant() << QVariant();
    }
    // Each row writes one field through a cursor, reads it back, and reads its stored form through
    // SQL.
    void valueForms()
    {
        QFETCH(QString, fieldName);
        QFETCH(QVariant, written);
        QFETCH(QVariant, read);
        QFETCH(QVariant, stored);
        Database db = ws().createDatabase(newPath("values.db"));
        TableDef t(QStringLiteral("V"));
        t.appendField(field("Prijs", DataType::Currency));
        t.appendField(field("Reeks", DataType::Boolean));
        t.appendField(field("KoopDatum", DataType::Date));
        t.appendField(field("TypeNR", DataType::Long));
        t.appendField(field("Titel", DataType::Text, 50, false, true));
        db.appendTableDef(t);
        Recordset rs = db.openTable("V");
        // Only the field under test is set; the others stay Null.
        addRow(rs, {{fieldName, written}});
        rs.moveFirst();
        QCOMPARE(rs.value(fieldName), read);
        // A computed column shows the storage form.
        const QVariant seen =
            db.openRecordset(QStringLiteral("SELECT CASE WHEN 1 THEN \"%1\" END FROM V").arg(fieldName)).value(0);
        // Compared as QVariants, so the stored form must match in type as well as value: a qint64
        // 123400 is not the double 12.34.
        QCOMPARE(seen, stored);
    }

    // A number handed over as text is read in the form this program writes
    // (the C form) first, then in the desktop's: on a comma-decimal desktop
    // "1.005" is one and five thousandths, and so is "1,005". Read by the
    // helper and by the engine's fields alike, under a real Dutch locale.
    void numbersGivenAsText_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("text");
        // Nearest double at 17 significant digits, or empty when the text is no number.
        QTest::addColumn<QString>("number"); // 17 digits; empty: no number
        const QByteArray dutch("nl_NL.UTF-8");
        // "1.005" in the file's C form; 1.0049999999999999 is the nearest double, shown at 17
        // digits.
        QTest::newRow("Dutch: the file's own form") << dutch << "1.005" << "1.0049999999999999";
        QTest::newRow("Dutch: the desktop's comma") << dutch << "1,005" << "1.0049999999999999";
        QTest::newRow("Dutch: 300,5") << dutch << "300,5" << "300.5";
        // Surrounding spaces are ignored.
        QTest::newRow("Dutch: 0.57") << dutch << " 0.57 " << "0.56999999999999995";
        QTest::newRow("Dutch: -0,57") << dutch << "-0,57" << "-0.56999999999999995";
        // Dutch grouping dot and decimal comma together: 1.234,5 is 1234.5.
        QTest::newRow("Dutch: the desktop's grouping") << dutch << "1.234,5" << "1234.5";
        QTest::newRow("Dutch: exponent") << dutch << "1e-3" << "0.001";
        // Several commas form neither a decimal nor a grouping, so no number.
        QTest::newRow("Dutch: no number") << dutch << "1,2,3,4" << "";
        QTest::newRow("C: the file's own form") << QByteArray("C.UTF-8") << "1.005" << "1.0049999999999999";
        // In C the comma only groups thousands: 1,005 is 1005.
        QTest::newRow("C: the desktop's grouping") << QByteArray("C.UTF-8") << "1,005" << "1005";
        // A group of one digit after the comma is no grouping, and C has no decimal comma, so no
        // number.
        QTest::newRow("C: no number") << QByteArray("C.UTF-8") << "300,5" << "";
    }
    // Each row switches the process locale, then reads the text with the helper and through Double
    // and Currency fields.
    void numbersGivenAsText()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QString, text);
        QFETCH(QString, number);
        // Switches the process to the row's locale; ok() tells whether the switch worked, and the
        // row fails naming the locale if not.
        const testsupport::ProcessLocale desktop(locale);
        QVERIFY2(desktop.ok(), locale.constData());
        // Confirms the C library really uses a decimal comma now; otherwise the Dutch rows would
        // test nothing.
        if (locale.startsWith("nl"))
            QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        // 17 significant digits tell any two doubles apart.
        const auto digits = [](double v) { return QString::number(v, 'g', 17); };
        const std::optional<double> read = platform::ReadStoredNumber(text);
        QCOMPARE(read ? digits(*read) : QString(), number);

        Database db = ws().createDatabase(newPath("numbers.db"));
        TableDef t(QStringLiteral("N"));
        t.appendField(field("Maat", DataType::Double));
        t.appendField(field("Prijs", DataType::Currency));
        db.appendTableDef(t);
        Recordset rs = db.openTable("N");
        rs.addNew();
        // Text that is no number is refused by the Double field, and the pending row is cancelled.
        if (number.isEmpty()) {
            QCOMPARE(errorOf([&] { rs.setValue("Maat", text); }), int(err::ConversionError));
            rs.cancelUpdate();
            return;
        }
        rs.setValue("Maat", text);
        rs.setValue("Prijs", text);
        rs.update();
        rs.moveFirst();
        QCOMPARE(digits(rs.value("Maat").toDouble()), number);
        // Currency keeps four decimals: the expected value goes through the same storage round
        // trip, e.g. 1.0049999999999999 → 10050 → 1.005.
        QCOMPARE(rs.value("Prijs").toDouble(), currencyFromStorage(currencyToStorage(number.toDouble())));
    }

    void dateHelpers()
    {
        // Day 0 is 1899-12-30.
        QCOMPARE(toDateValue(QDate(1899, 12, 30)), 0.0);
        // Noon is half a day.
        QCOMPARE(toDateValue(QTime(12, 0)), 0.5);
        // The whole part -1 gives the day before day 0.
        QCOMPARE(dateOf(-1.25), QDate(1899, 12, 29));
        // The fraction counts from midnight whatever the sign: 0.25 of a day is 6:00.
        QCOMPARE(timeOf(-1.25), QTime(6, 0));
        QCOMPARE(dateOf(36925.75), QDate(2001, 2, 3));
        // 0.75 of a day is 18 hours.
        QCOMPARE(timeOf(36925.75), QTime(18, 0));
        // Twice 3:30 is 7:00, as sums of Tijd in SQL rely on.
        QCOMPARE(timeOf(toDateValue(QTime(0, 3, 30)) * 2), QTime(0, 7, 0));
        QCOMPARE(dateOf(1.005), QDate(1899, 12, 31));
        // 0.005 of a day is 432 seconds, or 7 minutes 12.
        QCOMPARE(timeOf(1.005), QTime(0, 7, 12));
        // Values no calendar holds give no date rather than a wrapped-around one.
        for (double beyond : {1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
            // Too large, too small, NaN and infinity give invalid dates and times.
            QVERIFY(!dateOf(beyond).isValid());
            QVERIFY(!timeOf(beyond).isValid());
        }
        // 0.1 + 0.2 is slightly above 0.3 in binary; rounding to ten-thousandths gives 3000.
        QCOMPARE(currencyToStorage(0.1 + 0.2), qint64(3000));
        // 123456 ten-thousandths read back as 12.3456.
        QCOMPARE(currencyFromStorage(123456), 12.3456);
    }

    // A text's key is equal for exactly the texts the catalogue takes for one:
    // a set of keys tells each carrier once, however its serial is spelled.
    void textKeysAgreeWithTheComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("case") << "CD-001" << "cd-001" << true;
        // Unlike LIKE in sqlLike, ß and ss are two texts here.
        QTest::newRow("sharp s and double s") << "STRASSE-1" << "straße-1" << false;
        // Full-width letters count as their ordinary forms.
        QTest::newRow("full-width letters") << "ＣＤ-1" << "cd-1" << true;
        // Precomposed é and e with a combining accent are one text.
        QTest::newRow("composed and decomposed") << "Café" << "cafe\u0301" << true;
        QTest::newRow("accent counts") << "Cafe" << "Café" << false;
        QTest::newRow("other digits") << "CD-1" << "CD-2" << false;
    }
    // Checks the seek table's comparison and key against each other: equal keys exactly when
    // sameText says the texts are the same.
    void textKeysAgreeWithTheComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(seekDb_.sameText(a, b), same);
        QCOMPARE(seekDb_.textKey(a) == seekDb_.textKey(b), same);
    }

    // ------------------------------------------------------------- files and sharing

    void notOurDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("error");
        // A text file, an empty file and a plain SQLite file are all refused with one number; a
        // missing file with another.
        QTest::newRow("text file") << QByteArray("Nederlands;Français\n") << 3343;
        QTest::newRow("empty file") << QByteArray() << 3343;
        QTest::newRow("other SQLite file") << QByteArray("sqlite") << 3343;
        QTest::newRow("missing file") << QByteArray("missing") << 3024;
    }
    // Opening and compacting a file that is not one of this layer's databases must change nothing
    // and leave no files behind.
    void notOurDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, error);
        const QString path = newPath("other.lnv");
        // A real SQLite file the layer did not make.
        if (content == "sqlite") {
            sqlite3 *raw = nullptr;
            sqlite3_open(path.toUtf8().constData(), &raw);
            sqlite3_exec(raw, "CREATE TABLE Linvo(VolgNR INTEGER)", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        } else if (content != "missing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Empty for the missing file, which stays missing.
        const QByteArray before = fileHash(path);
        // Both shared and read-only opens fail with the row's number.
        for (OpenMode mode : {OpenMode::Shared, OpenMode::ReadOnly})
            QCOMPARE(errorOf([&] { ws().openDatabase(path, mode); }), error);
        const QString folder = QFileInfo(path).absolutePath();
        // Compaction is refused with the same number and writes no copy.
        QCOMPARE(errorOf([&] { ws().compactAndReplace(path, folder + QStringLiteral("/Klanto.~$~")); }), error);
        QCOMPARE(fileHash(path), before);
        // Neither the compaction's copy nor a lock file stays.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 content == "missing" ? QStringList() : QStringList{QStringLiteral("other.lnv")});
    }

    void createRefusesExistingFile()
    {
        // Creating over an existing database is refused until deleteDatabaseFiles removes it.
        const QString path = newPath("exists.db");
        ws().createDatabase(path).close();
        QCOMPARE(errorOf([&] { ws().createDatabase(path); }), int(err::DatabaseExists));
        // true once the file is removed.
        QVERIFY(Workspace::deleteDatabaseFiles(path));
        QVERIFY(!QFile::exists(path));
        // Once deleted, the name can be created again.
        ws().createDatabase(path).close();
    }

    // A catalogue another program puts under the name after it was looked at, before it is
    // taken, is never the new one: not written into, its side files left, not deleted when
    // the new catalogue cannot be made in it.
    void createNeverTakesACatalogueThatAppearsMeanwhile_data()
    {
        // Mode of the db_holder run on the catalogue that appears.
        QTest::addColumn<QString>("holder"); // the other program's mode while it has it open; empty: closed
        QTest::newRow("held open by another program") << "shared";
        QTest::newRow("closed") << "";
    }
    // Another catalogue is moved under the name while createDatabase runs; it must be left
    // unchanged and the create refused.
    void createNeverTakesACatalogueThatAppearsMeanwhile()
    {
        QFETCH(QString, holder);
        const QString path = newPath("appears.klt");
        const QString elsewhere = newPath("theirs.klt");
        {
            // Made elsewhere and closed at the block's end, so only its file moves.
            Database theirs = makeCatalogue(elsewhere);
            fillCatalogue(theirs);
        }
        // Compared later to show the appeared catalogue was not written.
        const QByteArray theirs = fileHash(elsewhere);
        std::optional<Holder> other;
        bool appeared = false;
        // The callback runs at the step named "new database: name looked at"; it moves the other
        // catalogue under the name and, in the held row, starts a program holding it open.
        testsupport::plantStep("new database: name looked at", [&] {
            appeared = QFile::rename(elsewhere, path);
            if (appeared && !holder.isEmpty())
                other.emplace(path, holder);
        });
        const int error = errorOf([&] { ws().createDatabase(path, QString::fromLatin1(dbLangDutch)); });
        // Removed right after the call, so later cases run without it.
        testsupport::unplantStep();
        // The rename must have happened, or the case tests nothing.
        QVERIFY(appeared);
        if (other)
            QCOMPARE(other->answer(), QStringLiteral("ready"));
        QVERIFY(QFile::exists(path));
        // Byte for byte as before: not written into.
        QCOMPARE(fileHash(path), theirs);
        if (other) {
            // The engine's shared memory of the program that has it open.
            QVERIFY(QFile::exists(path + QStringLiteral("-shm")));
            // Stops the holder before this process opens the file.
            other->stop();
        }
        // The create was refused as a database that exists.
        QCOMPARE(error, int(err::DatabaseExists));
        Database db = ws().openDatabase(path);
        Recordset cds = db.openRecordset(QStringLiteral("SELECT \"SerieNR\" FROM \"CdInfo\" ORDER BY 1"));
        QStringList serials;
        for (; !cds.eof(); cds.moveNext())
            serials << cds.value(0).toString();
        // CD1 and CD2, the rows fillCatalogue put in the other catalogue.
        QCOMPARE(serials, (QStringList{"CD1", "CD2"}));
    }

    // Removing a file that another program has open would lose every write it makes from then on.
    void deleteSparesOpenFile_data()
    {
        // Mode of the other program holding the file, or empty for this process.
        QTest::addColumn<QString>("mode");
        QTest::newRow("shared") << "shared";
        QTest::newRow("read-only") << "readonly";
        QTest::newRow("exclusive") << "exclusive";
        QTest::newRow("this process") << "";
    }
    // While the file is open, deletion and creation are refused; once closed, deletion goes
    // through.
    void deleteSparesOpenFile()
    {
        QFETCH(QString, mode);
        const QString path = newPath("open.klt");
        // An empty database, closed at once.
        ws().createDatabase(path).close();
        const QByteArray before = fileHash(path);
        {
            // The holder or mine holds the file until the block ends.
            std::optional<Holder> holder;
            Database mine;
            if (mode.isEmpty()) {
                mine = ws().openDatabase(path);
            } else {
                holder.emplace(path, mode);
                QCOMPARE(holder->answer(), QStringLiteral("ready"));
            }
            // Deletion is refused, the file keeps its bytes, and creating over it is refused too.
            QVERIFY(!Workspace::deleteDatabaseFiles(path));
            QCOMPARE(fileHash(path), before);
            QCOMPARE(errorOf([&] { ws().createDatabase(path); }), int(err::DatabaseExists));
        }
        // Nothing holds the file now, so it and its -lock file go.
        QVERIFY(Workspace::deleteDatabaseFiles(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(path + "-lock"));
    }

    // Asked about a file it has open, this process reads it through a descriptor it has: closing
    // one of its own would drop the record locks by which other programs see the file in use.
    void questionsKeepTheLocksOfAnOpenFile()
    {
        // Asks the workspace about a file this process holds open and checks its locks survive the
        // answers.
        const QString path = newPath("asked.klt");
        Database db = makeCatalogue(path);
        // A write, so the file has content and the -shm is in use.
        db.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\") VALUES (1, 'CD')"));
        // An open cursor keeps the connection in use while the questions run.
        Recordset types = db.openTable(QStringLiteral("Types"));
        const QString shm = path + QStringLiteral("-shm");
        // Record locks counted through testsupport on the file and its -shm before any question.
        QVERIFY(testsupport::recordLocksHeld(path) > 0 && testsupport::recordLocksHeld(shm) > 0);
        const QString link = QFileInfo(path).absolutePath() + QStringLiteral("/link.klt");
        // A second name for the same file.
        QVERIFY(QFile::link(path, link));

        // The file and its link are databases; the -shm is not.
        QVERIFY(Workspace::isDatabaseFile(path));
        QVERIFY(Workspace::isDatabaseFile(link));
        QVERIFY(!Workspace::isDatabaseFile(shm));
        // Deletion is refused while the file is open here.
        QVERIFY(!Workspace::deleteDatabaseFiles(path));
        // The link is recognised as the same file.
        QVERIFY(Workspace::isSameFile(path, link));

        // Still held (the lines are not counted: ranges join and split as the
        // engine reads).
        QVERIFY(testsupport::recordLocksHeld(path) > 0);
        QVERIFY(testsupport::recordLocksHeld(shm) > 0);
        // The connection still reads after the questions.
        QCOMPARE(types.recordCount(), 1);
    }

    // A database's side files hold its last commits and the memory its users share: none is
    // removed while the database is in use, here or by another program, by whatever name it is
    // asked for, and asking costs this process none of its locks.
    void deleteSparesTheFilesOfADatabaseInUse_data()
    {
        // here: this process; wal: another SQLite program in log mode; journal: another SQLite
        // program holding a transaction.
        QTest::addColumn<QString>("user");  // here; wal: another program; journal: another program in a transaction
        // %1 expands to the database; link and hard are other names made by the case.
        QTest::addColumn<QString>("asked"); // %1 the database; link, hard: other names of its -shm, -wal
        QTest::newRow("here: -shm") << "here" << "%1-shm";
        QTest::newRow("here: -wal") << "here" << "%1-wal";
        QTest::newRow("here: link to the -shm") << "here" << "link";
        QTest::newRow("here: hard link to the -wal") << "here" << "hard";
        QTest::newRow("other program: the database") << "wal" << "%1";
        QTest::newRow("other program: -shm") << "wal" << "%1-shm";
        QTest::newRow("other program: -wal") << "wal" << "%1-wal";
        QTest::newRow("other program: link to the -shm") << "wal" << "link";
        QTest::newRow("other program's transaction: the database") << "journal" << "%1";
        QTest::newRow("other program's transaction: -journal") << "journal" << "%1-journal";
    }
    // Deletion asked for by any name of a side file of a database in use is refused, the file
    // stays the same file, and the database keeps every write.
    void deleteSparesTheFilesOfADatabaseInUse()
    {
        QFETCH(QString, user);
        QFETCH(QString, asked);
        const QString path = newPath("used.klt");
        const QString folder = QFileInfo(path).absolutePath();
        Database mine = makeCatalogue(path);
        // A write, so the -wal holds frames.
        mine.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\") VALUES (1, 'CD')"));
        std::optional<testsupport::SqliteProgram> other;
        // For another program this connection closes first, so only that program uses the file.
        if (user != QLatin1String("here")) {
            mine.close();
            QStringList statements;
            // Rollback journal with a write lock taken at once; the insert that follows starts the
            // -journal file.
            if (user == QLatin1String("journal"))
                statements << QStringLiteral("PRAGMA journal_mode=DELETE") << QStringLiteral("BEGIN IMMEDIATE");
            statements << QStringLiteral("CREATE TABLE IF NOT EXISTS Notes (n INTEGER)")
                       << QStringLiteral("INSERT INTO Notes VALUES (1)");
            // Runs the statements and answers "ready" when done.
            other.emplace(path, statements);
            QCOMPARE(other->answer(), QStringLiteral("ready"));
        }
        // A relative link named "link" to the -shm.
        QCOMPARE(::symlink("used.klt-shm", QFile::encodeName(folder + QStringLiteral("/link")).constData()), 0);
        // A hard link to the -wal only where one exists: in journal mode there is none.
        if (user != QLatin1String("journal"))
            QCOMPARE(::link(QFile::encodeName(path + QStringLiteral("-wal")).constData(),
                            QFile::encodeName(folder + QStringLiteral("/hard")).constData()), 0);
        // %1 rows expand to the database path; the others name a file in the folder.
        const QString name = asked.contains(QLatin1String("%1")) ? asked.arg(path) : folder + QLatin1Char('/') + asked;
        QVERIFY(QFileInfo(name).isFile());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
        // The inode before the call; the same inode after shows the file was not removed and made
        // anew.
        const ino_t before = st.st_ino;

        // Refused by every name in every row.
        QVERIFY(!Workspace::deleteDatabaseFiles(name));

        QCOMPARE(::stat(QFile::encodeName(name).constData(), &st), 0);
        QCOMPARE(st.st_ino, before);
        if (user == QLatin1String("here")) {
            QVERIFY(testsupport::recordLocksHeld(path) > 0);
            QVERIFY(testsupport::recordLocksHeld(path + QStringLiteral("-shm")) > 0);
            // This connection still writes after the refusal.
            mine.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\") VALUES (2, 'LP')"));
            mine.close();
        } else {
            // Commits the open transaction first.
            if (user == QLatin1String("journal"))
                QCOMPARE(other->run(QStringLiteral("COMMIT")), QStringLiteral("ok"));
            QCOMPARE(other->run(QStringLiteral("INSERT INTO Notes VALUES (2)")), QStringLiteral("ok"));
            // Ends the other program before a new one checks what it wrote.
            other.reset();
            testsupport::SqliteProgram after(path);
            QCOMPARE(after.answer(), QStringLiteral("ready"));
            // Both Notes rows remain.
            QCOMPARE(after.run(QStringLiteral("SELECT count(*) FROM Notes")), QStringLiteral("2"));
        }
        // Types holds 2 rows here (1 and 2); elsewhere only row 1 was ever written.
        QCOMPARE(ws().openDatabase(path).openTable(QStringLiteral("Types")).recordCount(), user == QLatin1String("here") ? 2 : 1);
    }

    // A side file of a database open here is no database to open: opening it beside its holder
    // would cost the locks by which other programs see the database in use, and it is refused
    // as a file in use, not as a damaged one (which would end the program).
    void openingASideFileOfAnOpenDatabase_data()
    {
        // %1 expands to the database path.
        QTest::addColumn<QString>("asked"); // %1 the database
        QTest::newRow("-shm") << "%1-shm";
        QTest::newRow("-wal") << "%1-wal";
        QTest::newRow("link to the -shm") << "%1.link";
    }
    // Opening a side file of a database open here is refused as held, and this process keeps its
    // locks.
    void openingASideFileOfAnOpenDatabase()
    {
        QFETCH(QString, asked);
        const QString path = newPath("side.klt");
        Database db = makeCatalogue(path);
        db.execute(QStringLiteral("INSERT INTO \"Types\" (\"TypeNR\", \"TypeText\") VALUES (1, 'CD')"));
        Recordset types = db.openTable(QStringLiteral("Types"));
        const QString shm = path + QStringLiteral("-shm");
        // A second name for the -shm, used by the link row.
        QVERIFY(QFile::link(shm, path + QStringLiteral(".link")));
        QVERIFY(testsupport::recordLocksHeld(path) > 0 && testsupport::recordLocksHeld(shm) > 0);

        // Both open modes are refused the same way.
        for (OpenMode mode : {OpenMode::Shared, OpenMode::ReadOnly})
            QCOMPARE(errorOf([&] { ws().openDatabase(asked.arg(path), mode).close(); }), int(err::ExclusivelyHeld));

        QVERIFY(testsupport::recordLocksHeld(path) > 0);
        QVERIFY(testsupport::recordLocksHeld(shm) > 0);
        // The connection still reads.
        QCOMPARE(types.recordCount(), 1);
    }

    // A copy inherits what the file holds; one with damage of any kind must never take its place.
    void compactionRefusesDamage_data()
    {
        QTest::addColumn<QByteArray>("damage");
        // writable_schema lets sqlite_master be edited directly.
        const QByteArray schema = "PRAGMA writable_schema=ON; ";
        // Swaps the rootpage of two indexes, so each claims the other's entries.
        QTest::newRow("index holds another index's entries")
            << schema + "UPDATE sqlite_master SET rootpage = CASE name WHEN 'Klanto.SerieNR' THEN "
                        "(SELECT rootpage FROM sqlite_master WHERE name = 'CdInfo.Titel') ELSE "
                        "(SELECT rootpage FROM sqlite_master WHERE name = 'Klanto.SerieNR') END "
                        "WHERE name IN ('Klanto.SerieNR', 'CdInfo.Titel')";
        // Marks an index unique in the schema only, while its entries already hold two CD1 songs.
        QTest::newRow("duplicates in a unique index")
            << schema + "UPDATE sqlite_master SET sql = replace(sql, 'CREATE INDEX', 'CREATE UNIQUE INDEX') "
                        "WHERE name = 'Klanto.SerieNR'";
        // ignore_check_constraints lets a Byte field take 300.
        QTest::newRow("value beyond its type") << QByteArray("PRAGMA ignore_check_constraints=ON; "
                                                             "UPDATE Klanto SET Zijde = 300 WHERE NR = 2");
        QTest::newRow("required field empty") << QByteArray("PRAGMA ignore_check_constraints=ON; "
                                                            "UPDATE Klanto SET Lied = NULL WHERE NR = 1");
    }
    // Damages a filled catalogue with raw SQL, then checks compaction refuses it and leaves no
    // copy.
    void compactionRefusesDamage()
    {
        QFETCH(QByteArray, damage);
        const QString path = newPath("damaged.klt");
        {
            Database db = makeCatalogue(path);
            fillCatalogue(db);
        }
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        dao::internal::registerFunctions(raw); // rows change under their indexes' collation
        char *message = nullptr;
        // sqlite3_exec sets message only on failure; QVERIFY2 shows it.
        const int rc = sqlite3_exec(raw, damage.constData(), nullptr, nullptr, &message);
        QVERIFY2(rc == SQLITE_OK, message);
        sqlite3_close(raw);
        const QByteArray before = fileHash(path);

        const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/Klanto.~$~");
        // Every kind of damage is refused with the same generic error.
        QCOMPARE(errorOf([&] { ws().compactAndReplace(path, temp); }), int(err::Generic));
        QCOMPARE(fileHash(path), before);
        // Only the database remains; no copy was left.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("damaged.klt")});
    }

    // A catalogue with a deleted row, an odd letter and properties must read the same after
    // compaction.
    void compactionPreservesEverything()
    {
        const QString path = newPath("full.klt");
        Database db = makeCatalogue(path);
        fillCatalogue(db);
        Recordset songs = db.openTable("Klanto");
        songs.setIndex("SerieNR");
        songs.seek(u"=", {"CD1"});
        // By the SerieNR index the first CD1 song is Een.
        songs.deleteRecord(); // leaves a gap in insertion order
        // Ĳ as one letter, an empty but not Null Uitvoerder, and a Tijd value.
        addRow(songs, {{"Lied", "Ĳsvogel"}, {"Uitvoerder", ""}, {"Zijde", 2}, {"NR", 7}, {"SerieNR", "CD2"},
                       {"Tijd", QTime(0, 4, 5)}});
        db.close();
        // After the database closes, its cursors refuse to move.
        QCOMPARE(errorOf([&] { songs.moveFirst(); }), int(err::ObjectClosed));

        // Tables, fields with their properties (value and hex bytes), indexes, every row and
        // relations, as one list of lines, so any loss shows as a difference.
        auto describe = [](Database &d) {
            QStringList out;
            for (const TableDef &t : d.tableDefs()) {
                out << t.name;
                for (const Field &f : t.fields) {
                    out << QStringLiteral("%1 %2 %3 %4 %5").arg(f.name, dataTypeName(f.type)).arg(f.size).arg(f.required).arg(f.allowZeroLength);
                    for (const Property &p : f.properties)
                        out << p.name + QLatin1Char('=') + p.value.toString() + QString::fromLatin1(p.value.toByteArray().toHex());
                }
                for (const Index &i : t.indexes)
                    out << i.name + i.fields.join(QLatin1Char(',')) + (i.unique ? "!" : "");
                Recordset rs = d.openTable(t.name);
                for (; !rs.eof(); rs.moveNext()) {
                    QStringList row;
                    for (int i = 0; i < rs.fieldCount(); ++i)
                        row << (rs.value(i).isValid() ? rs.value(i).toString() : QStringLiteral("<null>"));
                    out << row.join(QLatin1Char('|'));
                }
            }
            for (const Relation &r : d.relations())
                out << r.name + r.table + r.foreignTable + QString::number(r.attributes);
            return out;
        };
        QStringList original;
        {
            // Read-only, so describing the original writes nothing.
            Database a = ws().openDatabase(path, OpenMode::ReadOnly);
            original = describe(a);
        }
        // Fields in order Lied|Uitvoerder|Zijde|NR|Tijd|SerieNR; the empty Uitvoerder shows as
        // nothing between two bars.
        QVERIFY2(original.contains(QStringLiteral("Ĳsvogel||2|7|%1|CD2").arg(QVariant(toDateValue(QTime(0, 4, 5))).toString())),
                 qPrintable(original.join(QLatin1Char('\n'))));
        // Size before, so compaction can be shown not to grow the file.
        const qint64 size = QFileInfo(path).size();

        // In place: same name, same contents, nothing of the compaction left. A file named as
        // the compaction file is not shown to be one of its own: it stays.
        const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/Klanto.~$~");
        // An empty file already at the compaction name.
        QFile(temp).open(QIODevice::WriteOnly);
        ws().compactAndReplace(path, temp);
        // Afterwards only the empty file at that name and the database remain: no side file and no
        // lock file.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({QStringLiteral("Klanto.~$~"), QStringLiteral("full.klt")}));
        // The file found at the compaction name was left untouched.
        QCOMPARE(QFileInfo(temp).size(), 0);
        QFile::remove(temp);
        // Compaction never makes the file larger.
        QVERIFY2(QFileInfo(path).size() <= size, qPrintable(QStringLiteral("%1 > %2").arg(QFileInfo(path).size()).arg(size)));
        Database b = ws().openDatabase(path);
        // Identical description after compaction.
        QCOMPARE(describe(b), original);
        // Still enforced, still collated.
        QCOMPARE(errorOf([&] { b.execute("DELETE FROM CdInfo WHERE SerieNR = 'cd2'"); }), int(err::ReferencedByChild));
        Recordset cds = b.openTable("CdInfo");
        cds.setIndex("SerieNR");
        // The seek also uses the collation: cd2 finds CD2.
        cds.seek(u"=", {"cd2"});
        QVERIFY(!cds.noMatch());
    }

    // Every name of one file meets the same lock: held through one name, the
    // file cannot be compacted, removed or opened exclusively through another.
    void lockFollowsTheFile_data()
    {
        // Name through which db_holder opens the file.
        QTest::addColumn<QString>("held");  // relative to the test folder
        // Name through which this process tries the file.
        QTest::addColumn<QString>("other");
        QTest::newRow("symbolic link held") << "link.klt" << "data/held.klt";
        QTest::newRow("symbolic link used") << "data/held.klt" << "link.klt";
        QTest::newRow("hard link held") << "hard.klt" << "data/held.klt";
        QTest::newRow("hard link used") << "data/held.klt" << "hard.klt";
        // . and .. spell the same path another way.
        QTest::newRow("./.. spelling") << "data/held.klt" << "data/../data/./held.klt";
        // A linked folder gives the file a different path.
        QTest::newRow("linked folder") << "linkdir/held.klt" << "data/held.klt";
    }
    // A file held through one name is refused exclusive use through any other; for a file with
    // hard links, sharing and compaction are refused as well.
    void lockFollowsTheFile()
    {
        QFETCH(QString, held);
        QFETCH(QString, other);
        // A folder holding data/held.klt and the links to it.
        const QString folder = testsupport::environment().newFolder(QStringLiteral("names"));
        QVERIFY(QDir(folder).mkpath(QStringLiteral("data")));
        const QString real = folder + QStringLiteral("/data/held.klt");
        Database mine = makeCatalogue(real);
        fillCatalogue(mine);
        mine.close();
        auto native = [&](const QString &name) { return QFile::encodeName(folder + QLatin1Char('/') + name); };
        // Relative links, resolved from the folder.
        QCOMPARE(::symlink("data/held.klt", native("link.klt").constData()), 0);
        QCOMPARE(::symlink("data", native("linkdir").constData()), 0);
        // Hard link only where a row needs one, since a hard link changes what is allowed below.
        const bool hardLinked = held.startsWith("hard") || other.startsWith("hard");
        if (hardLinked)
            QCOMPARE(::link(QFile::encodeName(real).constData(), native("hard.klt").constData()), 0);
        const QString otherPath = folder + QLatin1Char('/') + other;
        const QByteArray before = fileHash(real);
        {
            // Shared hold through one name.
            Holder holder(folder + QLatin1Char('/') + held, QStringLiteral("shared"));
            QCOMPARE(holder.answer(), QStringLiteral("ready"));
            QCOMPARE(errorOf([&] { ws().compactAndReplace(otherPath, folder + QStringLiteral("/x.tmp")); }),
                     int(err::ExclusivelyHeld));
            // Compaction and exclusive open are refused through the other name, and the file is
            // not deleted.
            QCOMPARE(errorOf([&] { ws().openDatabase(otherPath, OpenMode::Exclusive); }), int(err::ExclusivelyHeld));
            QVERIFY(!Workspace::deleteDatabaseFiles(otherPath));
            QVERIFY(QFile::exists(otherPath));
            // Sharing is fine, but a file with hard links has one writer at a time.
            const int sharing = hardLinked ? int(err::ExclusivelyHeld) : 0;
            // Shared and read-only opens are fine unless the file has hard links.
            QCOMPARE(errorOf([&] { ws().openDatabase(otherPath).close(); }), sharing);
            QCOMPARE(errorOf([&] { ws().openDatabase(otherPath, OpenMode::ReadOnly).close(); }), sharing);
        }
        // No refused attempt wrote the file.
        QCOMPARE(fileHash(real), before);
        {
            // Exclusive hold: even a read-only open through another name is refused.
            Holder holder(folder + QLatin1Char('/') + held, QStringLiteral("exclusive"));
            QCOMPARE(holder.answer(), QStringLiteral("ready"));
            QCOMPARE(errorOf([&] { ws().openDatabase(otherPath, OpenMode::ReadOnly); }), int(err::ExclusivelyHeld));
        }
        // Free, the file is compacted, unless it has other names: the engine's journal of the
        // writing back would be known under one name only.
        QCOMPARE(errorOf([&] { ws().compactAndReplace(otherPath, folder + QStringLiteral("/x.tmp")); }),
                 hardLinked ? int(err::OtherNames) : 0);
        // With hard links compaction is refused and the file stays as it was.
        if (hardLinked)
            QCOMPARE(fileHash(real), before);
        // Both songs survive in every row.
        QCOMPARE(ws().openDatabase(otherPath).openTable("Klanto").recordCount(), 2);
        // No compaction copy is left.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/x.tmp")));
    }

    // Closing one of two handles of a file, opened through two names in one
    // process, leaves the other handle's hold on the file.
    void twoNamesInOneProcess()
    {
        // A folder name with a space.
        const QString folder = testsupport::environment().newFolder(QStringLiteral("two names"));
        const QString real = folder + QStringLiteral("/two.klt");
        makeCatalogue(real).close();
        QCOMPARE(::symlink("two.klt", QFile::encodeName(folder + QStringLiteral("/alias.klt")).constData()), 0);
        // The first handle, through the real name.
        Database first = ws().openDatabase(real);
        {
            Database second = ws().openDatabase(folder + QStringLiteral("/alias.klt"));
            // A second handle, through the link, closed at once.
            second.close();
        }
        // The exclusive open from another program is still refused: the first handle still holds
        // the file.
        Holder refused(folder + QStringLiteral("/alias.klt"), QStringLiteral("exclusive"));
        QCOMPARE(refused.answer(), QStringLiteral("error 3356"));
        // The first handle still writes.
        Recordset rs = first.openTable("Types");
        rs.addNew();
        rs.setValue("TypeNR", 7);
        rs.setValue("TypeText", "LP");
        rs.update();
        first.close();
        // The makeCatalogue tables start empty, so Types holds only the LP row written above.
        QCOMPARE(ws().openDatabase(folder + QStringLiteral("/alias.klt")).openTable("Types").recordCount(), 1);
    }

    // Compaction needs the file to itself: a shared or exclusive holder in another program, or an
    // open handle here, refuses it.
    void compactionNeedsExclusiveUse()
    {
        const QString path = newPath("held.klt");
        Database mine = makeCatalogue(path);
        fillCatalogue(mine);
        mine.close();
        // Hash before, to show that refusals do not write.
        const QByteArray before = fileHash(path);
        {
            Holder holder(path, QStringLiteral("shared"));
            QCOMPARE(holder.answer(), QStringLiteral("ready"));
            QCOMPARE(errorOf([&] { ws().compactAndReplace(path, path + ".tmp"); }), int(err::ExclusivelyHeld));
            QCOMPARE(errorOf([&] { ws().openDatabase(path, OpenMode::Exclusive); }), int(err::ExclusivelyHeld));
            // A shared open beside the shared holder succeeds.
            Database shared = ws().openDatabase(path); // sharing is fine
            shared.close();
        }
        QCOMPARE(fileHash(path), before);
        // No compaction copy was left.
        QVERIFY(!QFile::exists(path + ".tmp"));
        {
            Holder holder(path, QStringLiteral("exclusive"));
            QCOMPARE(holder.answer(), QStringLiteral("ready"));
            // Under an exclusive holder even a read-only open is refused.
            QCOMPARE(errorOf([&] { ws().openDatabase(path, OpenMode::ReadOnly); }), int(err::ExclusivelyHeld));
        }
        {
            // This process opens read-only; the exclusive holder started next must fail.
            Database open = ws().openDatabase(path, OpenMode::ReadOnly);
            Holder refused(path, QStringLiteral("exclusive"));
            QCOMPARE(refused.answer(), QStringLiteral("error 3356"));
            // Our own open handle counts too.
            QCOMPARE(errorOf([&] { ws().compactAndReplace(path, path + ".tmp"); }), int(err::ExclusivelyHeld));
            QCOMPARE(fileHash(path), before);
        }
        // With no holder left, compaction runs.
        ws().compactAndReplace(path, path + ".tmp");
        // No lock file remains afterwards.
        QVERIFY(!QFile::exists(path + "-lock"));
        // Both songs survive.
        QCOMPARE(ws().openDatabase(path).openTable("Klanto").recordCount(), 2);
    }

    // Other SQLite programs take only the engine's own locks. Whatever such a program holds
    // or still has to write, the compaction refuses and nothing it commits is lost: the
    // prices it writes are 0.57 and 1.005.
    void compactionRefusedWhileAnotherProgramUsesTheFile_data()
    {
        // Journal mode the catalogue is made with.
        QTest::addColumn<JournalMode>("journal");
        QTest::addColumn<QStringList>("before"); // run by the other program before the compaction
        QTest::addColumn<QStringList>("after");  // and after it was refused
        // Currency is stored in ten-thousandths: 5700 reads as 0.57, 10050 as 1.005.
        const QString first = QStringLiteral("UPDATE CdInfo SET Prijs = 5700 WHERE rowid = 1");
        const QString second = QStringLiteral("UPDATE CdInfo SET Prijs = 10050 WHERE rowid = 2");
        const QString read = QStringLiteral("SELECT count(*) FROM CdInfo");
        // A write transaction already holding a change when compaction is tried.
        QTest::newRow("writer, log") << JournalMode::Wal << QStringList{"BEGIN IMMEDIATE", first}
                                     << QStringList{second, "COMMIT"};
        // The same with a rollback journal and an exclusive lock.
        QTest::newRow("exclusive writer, journal") << JournalMode::Rollback << QStringList{"BEGIN EXCLUSIVE", first}
                                                   << QStringList{second, "COMMIT"};
        // A committed write, then an open read.
        QTest::newRow("reader, log") << JournalMode::Wal << QStringList{first, "BEGIN", read}
                                     << QStringList{"COMMIT", second};
        QTest::newRow("reader, journal") << JournalMode::Rollback << QStringList{first, "BEGIN", read}
                                         << QStringList{"COMMIT", second};
        // A committed change still in the log, with the program still connected.
        QTest::newRow("committed into the log, still open") << JournalMode::Wal << QStringList{first}
                                                            << QStringList{second};
    }
    // Compaction is refused while the other program is in any of these states, and every change it
    // commits survives.
    void compactionRefusedWhileAnotherProgramUsesTheFile()
    {
        QFETCH(JournalMode, journal);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString path = newPath("shared.klt");
        {
            Database db = makeCatalogue(path, journal);
            fillCatalogue(db);
        }
        // Reads each CdInfo price through a read-only open.
        auto prices = [&] {
            Database db = ws().openDatabase(path, OpenMode::ReadOnly);
            Recordset cds = db.openTable("CdInfo");
            QList<double> out;
            for (; !cds.eof(); cds.moveNext())
                out << cds.value("Prijs").toDouble();
            return out;
        };
        {
            Holder other(path, QStringLiteral("sql"));
            QCOMPARE(other.answer(), QStringLiteral("ready"));
            // A SELECT answers "ok" followed by its values, so only the first two characters are
            // compared.
            for (const QString &line : before)
                QCOMPARE(other.ask(line).left(2), QStringLiteral("ok"));
            // The other program takes only the engine's own locks, yet compaction is refused.
            QCOMPARE(errorOf([&] { ws().compactAndReplace(path, path + ".tmp"); }), int(err::ExclusivelyHeld));
            // The remaining statements must still succeed afterwards.
            for (const QString &line : after)
                QCOMPARE(other.ask(line), QStringLiteral("ok"));
            // Both changes are stored, as ten-thousandths.
            QCOMPARE(other.ask(QStringLiteral("SELECT Prijs FROM CdInfo ORDER BY rowid")), QStringLiteral("ok 5700 10050"));
        }
        // After the program has gone, both prices read back.
        QCOMPARE(prices(), (QList<double>{0.57, 1.005}));
        QVERIFY(!QFile::exists(path + ".tmp"));
        // Once the other program has gone, the compaction runs and keeps it all.
        ws().compactAndReplace(path, path + ".tmp");
        // Compaction kept both prices.
        QCOMPARE(prices(), (QList<double>{0.57, 1.005}));
    }

    // The last user of a file tidies its lock away on closing; someone opening the file at that
    // moment must not take that for a program holding it exclusively.
    void openingWhileAnotherCloses()
    {
        // db_holder opens and closes the file in a loop while this process does the same for 1.5
        // seconds; none of this process's opens may fail.
        const QString path = newPath("busy.klt");
        ws().createDatabase(path).close();
        Holder holder(path, QStringLiteral("reopen"));
        QCOMPARE(holder.answer(), QStringLiteral("ready"));
        QElapsedTimer clock;
        clock.start();
        int opened = 0;
        // Every open must succeed, even one landing while the holder is closing.
        while (clock.elapsed() < 1500) {
            QCOMPARE(errorOf([&] { ws().openDatabase(path).close(); }), 0);
            ++opened;
        }
        holder.kill();
        // At least one open happened during the window.
        QVERIFY(opened > 0);
    }

    // A program killed in the middle of writing or compacting leaves a whole database: every
    // write before the kill, none half done.
    void killedWriterLeavesWholeFile_data()
    {
        QTest::addColumn<QString>("mode");
        // Starts db_holder in insert mode on the 300-row file.
        QTest::newRow("writing rows") << "insert";
        // Compacts the file in a loop until killed.
        QTest::newRow("compacting in place") << "compact";
    }
    // Four rounds, each killing db_holder at a random moment; after each, the file must pass an
    // integrity check and hold rows 0 to count-1 without a gap.
    void killedWriterLeavesWholeFile()
    {
        QFETCH(QString, mode);
        const QString path = newPath("crash.klt");
        {
            // Log with a unique N and 300 rows, N 0 to 299.
            Database db = ws().createDatabase(path);
            TableDef t(QStringLiteral("Log"));
            t.appendField(field("N", DataType::Long, 0, true));
            t.appendField(field("Text", DataType::Text, 255));
            t.indexes << Index("N", {"N"}, true);
            db.appendTableDef(t);
            Recordset rs = db.openTable("Log");
            for (int n = 0; n < 300; ++n)
                addRow(rs, {{"N", n}, {"Text", QString(200, 'x')}});
        }
        // Fixed seed, so the kill times repeat between runs.
        QRandomGenerator random(11);
        int lastCount = 0;
        // A fresh holder each round; the wait before kill is 20 to 169 ms.
        for (int round = 0; round < 4; ++round) {
            Holder writer(path, mode);
            QCOMPARE(writer.answer(), QStringLiteral("ready"));
            QTest::qWait(20 + random.bounded(150));
            writer.kill();
            Database db = ws().openDatabase(path);
            // SQLite's own integrity check must report "ok".
            QCOMPARE(db.openRecordset("PRAGMA integrity_check").value(0).toString(), QStringLiteral("ok"));
            Recordset check = db.openRecordset("SELECT count(*), max(N) FROM Log");
            const int count = check.value(0).toInt();
            QCOMPARE(check.value(1).toInt(), count - 1); // no gap: each write whole or not at all
            // Compaction adds and removes no rows, so 300 must remain.
            if (mode == QLatin1String("compact"))
                QCOMPARE(count, 300);
            else
                QVERIFY(count >= lastCount);
            // The count is remembered so the next round can check it does not fall.
            lastCount = count;
        }
    }

    // Reserved words are names here: the sort file has a field Index with an index Text.
    void reservedWordsAsNames()
    {
        // Reserved words as table, field and index names.
        Database db = ws().createDatabase(newPath("~~Linvo~.mdb"));
        TableDef t(QStringLiteral("Temp"));
        t.appendField(field("Text1", DataType::Text, 200, false, true));
        t.appendField(field("Index", DataType::Text, 240, false, true));
        t.appendField(field("Select", DataType::Long));
        // An index named Text over the field named Index.
        t.indexes << Index("Text", {"Index"});
        db.appendTableDef(t);
        // Table and field names are found in any case.
        Recordset rs = db.openTable("temp");
        addRow(rs, {{"Text1", "b-regel"}, {"index", "b"}, {"Select", 1}});
        addRow(rs, {{"Text1", "a-regel"}, {"INDEX", "A"}, {"Select", 2}});
        rs.setIndex("text");
        // "A" sorts before "b" case-blind, so a-regel comes first.
        rs.moveFirst();
        QCOMPARE(rs.value("Text1").toString(), QStringLiteral("a-regel"));
        // The same names quoted in SQL; ordered by Index, Select 2 comes first.
        QCOMPARE(db.openRecordset("SELECT \"Select\" FROM \"Temp\" ORDER BY \"Index\"").value(0).toInt(), 2);
    }

    // A writer killed with its changes spilled into the file leaves them there, with the
    // journal that undoes them: a read-only open reads what was committed, never those pages.
    void readOnlyOpenAfterAKilledWriter()
    {
        // Rollback journal and 300 rows, N 0 to 299.
        const QString path = newPath("hot.klt");
        {
            Database db = ws().createDatabase(path, QString::fromLatin1(dbLangDutch), {JournalMode::Rollback});
            TableDef t(QStringLiteral("Log"));
            t.appendField(field("N", DataType::Long, 0, true));
            t.appendField(field("Text", DataType::Text, 255));
            db.appendTableDef(t);
            Recordset rs = db.openTable("Log");
            for (int n = 0; n < 300; ++n)
                addRow(rs, {{"N", n}, {"Text", QString(200, 'x')}});
        }
        QProcess writer;
        // A two-page cache makes the update's changed pages go into the file before commit, beside
        // the journal that undoes them.
        writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sqlite_program"),
                     {path, QStringLiteral("PRAGMA cache_size=2"), QStringLiteral("BEGIN"),
                      QStringLiteral("UPDATE Log SET N = N + 1000")});
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
        // A non-empty journal shows the write had begun.
        QVERIFY(QFileInfo(path + "-journal").size() > 0);
        // Killed with the transaction open.
        writer.kill();
        QVERIFY(writer.waitForFinished());

        Database db = ws().openDatabase(path, OpenMode::ReadOnly);
        Recordset check = db.openRecordset("SELECT count(*), max(N) FROM Log");
        QCOMPARE(check.value(0).toInt(), 300);
        // 300 rows with the largest N 299: none of the +1000 pages is read.
        QCOMPARE(check.value(1).toInt(), 299);
    }

    void readOnlyReadsWhileAnotherWrites_data()
    {
        QTest::addColumn<JournalMode>("journal");
        QTest::newRow("write-ahead log") << JournalMode::Wal;
        QTest::newRow("rollback journal") << JournalMode::Rollback;
    }
    // A reader in this process sees only committed rows, sees later edits at its next move, and
    // refuses writes.
    void readOnlyReadsWhileAnotherWrites()
    {
        QFETCH(JournalMode, journal);
        const QString path = newPath("Linvo.lnv");
        // Creates the file and stays open as the writer.
        Database writer = ws().createDatabase(path, QString::fromLatin1(dbLangDutch), {journal});
        TableDef t(QStringLiteral("Linvo"));
        t.appendField(field("VolgNR", DataType::Long));
        t.appendField(field("Lang0", DataType::Text, 40, false, true));
        t.indexes << Index("VolgNR", {"VolgNR"}, true);
        writer.appendTableDef(t);
        Recordset w = writer.openTable("Linvo");
        addRow(w, {{"VolgNR", 0}, {"Lang0", "Nederlands"}});

        // A second connection, read-only.
        Database reader = ws().openDatabase(path, OpenMode::ReadOnly);
        QVERIFY(reader.isReadOnly());
        Recordset r = reader.openTable("linvo");
        // Names in other cases are found.
        r.setIndex("volgnr");
        r.seek(u"=", {0});
        QCOMPARE(r.value("lang0").toString(), QStringLiteral("Nederlands"));

        writer.beginTrans();
        addRow(w, {{"VolgNR", 5}, {"Lang0", "vijf"}});
        // The insert is not committed, so the reader finds nothing.
        r.seek(u"=", {5}); // not committed yet
        QVERIFY(r.noMatch());
        writer.commitTrans();
        r.seek(u"=", {5});
        QCOMPARE(r.value("Lang0").toString(), QStringLiteral("vijf"));
        // Both committed rows.
        QCOMPARE(r.recordCount(), 2);
        r.moveFirst(); // reads both rows ahead
        w.setIndex("VolgNR");
        w.seek(u"=", {5});
        w.edit();
        w.setValue("Lang0", "VIJF");
        w.update();
        // The reader's next row shows the writer's edit despite the read-ahead.
        r.moveNext();
        QCOMPARE(r.value("Lang0").toString(), QStringLiteral("VIJF"));

        // Rows, SQL writes and schema changes are all refused on a read-only connection.
        QCOMPARE(errorOf([&] { r.addNew(); }), int(err::ReadOnly));
        QCOMPARE(errorOf([&] { reader.execute("DELETE FROM Linvo"); }), int(err::ReadOnly));
        QCOMPARE(errorOf([&] { reader.appendIndex("Linvo", Index("L", {"Lang0"})); }), int(err::ReadOnly));
    }

    // Nested transactions: a rollback undoes only the innermost open transaction.
    void transactions()
    {
        Database db = makeSeekTable(newPath("trans.db"));
        Recordset rs = db.openTable("T");
        rs.setIndex("Num");
        rs.moveFirst();
        db.beginTrans();
        // x1 in the outer transaction.
        addRow(rs, {{"Id", "x1"}, {"Num", 1}});
        db.beginTrans();
        // x2 in the inner one.
        addRow(rs, {{"Id", "x2"}, {"Num", 2}});
        db.rollback(); // the inner one only
        // 8: seven rows plus x1, x2 having been rolled back.
        QCOMPARE(rs.recordCount(), 8);
        db.commitTrans();
        // Committing the outer transaction keeps x1.
        QCOMPARE(rs.recordCount(), 8);
        db.beginTrans();
        rs.seek(u"=", {1});
        // Deletes x1 in a fresh transaction, then r7 through SQL.
        rs.deleteRecord();
        db.execute("DELETE FROM T WHERE Num = 40");
        // Both deletions are undone.
        db.rollback();
        // The last row below 100 in Num order is r7 (40), back again.
        rs.seek(u"<", {100});
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("r7"));
        rs.seek(u"=", {1});
        QCOMPARE(rs.value("Id").toString(), QStringLiteral("x1"));
        // With no transaction open, a commit is refused.
        QCOMPARE(errorOf([&] { db.commitTrans(); }), int(err::NotInTransaction));
    }

    // Table descriptions are kept between calls: every change of the schema, by this
    // connection or another, by the layer or by plain SQL, shows at the next call.
    void schemaChangesShow_data()
    {
        QTest::addColumn<bool>("otherConnection");
        QTest::addColumn<JournalMode>("journal");
        QTest::newRow("this connection") << false << JournalMode::Wal;
        QTest::newRow("other connection") << true << JournalMode::Wal;
        QTest::newRow("other connection, rollback journal") << true << JournalMode::Rollback;
    }
    // Changes to indexes, fields and tables, by this connection or another, must show at this
    // connection's next call.
    void schemaChangesShow()
    {
        QFETCH(bool, otherConnection);
        QFETCH(JournalMode, journal);
        const QString path = newPath("schema.db");
        Database db = makeSeekTable(path, journal);
        // A table to drop later, with a cursor opened on it beforehand.
        TableDef spare(QStringLiteral("Spare"));
        spare.appendField(field("A", DataType::Long));
        db.appendTableDef(spare);
        // For the first row the changes go through the same connection.
        Database other = otherConnection ? ws().openDatabase(path) : db;
        // Uses the table, an index and two SQL reads, so their descriptions are kept before each
        // change.
        auto warm = [&] {
            Recordset rs = db.openTable("T");
            rs.setIndex("Uitv");
            db.openRecordset("SELECT Num FROM T").close();
            db.openRecordset("SELECT * FROM T").close();
        };
        // Field names of SELECT * under the given recordset type.
        const auto columnsOfAll = [&db](RecordsetType type) {
            QStringList names;
            for (const Field &f : db.openRecordset("SELECT * FROM T", {}, type).fields())
                names << f.name;
            return names;
        };
        warm();
        // Opened before Spare is dropped.
        Recordset openBefore = db.openTable("Spare");

        other.appendIndex("T", Index("ById", {"Id"}, true));
        Recordset byId = db.openTable("T");
        byId.setIndex("ById");
        // Ids r1 to r7 sort r1 first.
        QCOMPARE(byId.value("Id").toString(), QStringLiteral("r1"));
        QVERIFY(db.tableDef("T").hasIndex("ById"));

        warm();
        // Index names stored in the schema take the form table.index.
        other.execute(QStringLiteral("DROP INDEX \"T.Num\""));
        QVERIFY(!db.tableDef("T").hasIndex("Num"));
        QCOMPARE(errorOf([&] { db.openTable("T").setIndex("Num"); }), int(err::ItemNotFound));

        warm();
        other.appendField("T", field("Extra", DataType::Date));
        // The field added by the other connection is seen.
        QVERIFY(db.openTable("T").hasField("Extra"));
        // Known as the field, not guessed from the value.
        QCOMPARE(db.openRecordset("SELECT Extra FROM T").fields().at(0).type, DataType::Date);
        // A statement read before the change describes its columns anew.
        for (RecordsetType type : {RecordsetType::Snapshot, RecordsetType::ForwardOnly}) {
            QVERIFY(columnsOfAll(type).contains(QStringLiteral("Extra")));
            Recordset all = db.openRecordset("SELECT * FROM T", {}, type);
            QCOMPARE(all.fields().constLast().type, DataType::Date);
        }

        warm();
        other.execute(QStringLiteral("DROP TABLE Spare"));
        QVERIFY(!db.hasTableDef("Spare"));
        QCOMPARE(errorOf([&] { db.openTable("Spare"); }), int(err::TableNotFound));
        // The cursor opened before the drop now fails with some error.
        QVERIFY(errorOf([&] { openBefore.moveFirst(); }) != 0);

        // Undone inside a transaction of this connection: the description goes back too.
        warm();
        db.beginTrans();
        // Adds a field inside a transaction that is rolled back next.
        db.appendField("T", field("Brief", DataType::Long));
        QVERIFY(db.openTable("T").hasField("Brief"));
        QVERIFY(columnsOfAll(RecordsetType::Snapshot).contains(QStringLiteral("Brief")));
        db.rollback();
        QVERIFY(!db.openTable("T").hasField("Brief"));
        QVERIFY(!columnsOfAll(RecordsetType::Snapshot).contains(QStringLiteral("Brief")));
        QVERIFY(!columnsOfAll(RecordsetType::ForwardOnly).contains(QStringLiteral("Brief")));
        // After the rollback the field is gone from cursors, both SQL recordset types and the
        // table description.
        QVERIFY(!db.tableDef("T").hasField("Brief"));
    }

    // The connection keeps its statements prepared between calls; none may keep a read open
    // (a writer's checkpoint would wait on it, and this connection would see old rows), and
    // closing leaves no handle on the file.
    void keptStatementsHoldNothing()
    {
        // Kept statements must hold no read: another connection's write must reach this one and a
        // checkpoint must pass.
        const QString path = newPath("kept.db");
        Database db = makeSeekTable(path);
        // More texts than the connection keeps: the oldest are dropped and prepared again.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 260; ++i)
                QCOMPARE(db.openRecordset(QStringLiteral("SELECT count(*) + %1 FROM T").arg(i)).value(0).toInt(), 7 + i);
        // Num above 10: 20, 30 and 40, so 3.
        const QString countSql = QStringLiteral("SELECT count(*) FROM T WHERE Num > ?");
        QCOMPARE(db.openRecordset(countSql, {QVariant(10)}).value(0).toInt(), 3);
        // Num > Null is never true, so 0.
        QCOMPARE(db.openRecordset(countSql, {QVariant()}).value(0).toInt(), 0);
        Recordset a = db.openTable("T");
        Recordset b = db.openTable("T");
        // Two cursors on the same table, one at each end.
        a.setIndex("Num");
        b.setIndex("Num");
        a.moveFirst();
        b.moveLast();
        QCOMPARE(a.value("Id").toString(), QStringLiteral("r6"));
        QCOMPARE(b.value("Id").toString(), QStringLiteral("r7"));
        // A write while both cursors are open.
        db.execute(QStringLiteral("UPDATE T SET Uitv = ? WHERE Id = ?"), {"x", "r4"});

        Database other = ws().openDatabase(path);
        other.execute(QStringLiteral("INSERT INTO T(Id, Num) VALUES(?, ?)"), {"w1", 50});
        // With w1 (Num 50), four rows lie above 10.
        QCOMPARE(other.openRecordset(countSql, {QVariant(10)}).value(0).toInt(), 4);
        other.close();
        // Passes, so no statement or cursor of the first connection holds a read.
        QVERIFY(checkpointPasses(path));
        // The first connection sees w1.
        QCOMPARE(db.openRecordset(countSql, {QVariant(10)}).value(0).toInt(), 4);

        // Counts this process's descriptors whose /proc/self/fd link leads to the file.
        auto handlesOnFile = [&] {
            int n = 0;
            const QString real = QFileInfo(path).canonicalFilePath();
            for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
                if (fd.symLinkTarget() == real)
                    ++n;
            return n;
        };
        QVERIFY(handlesOnFile() > 0);
        db.close();
        // Closing leaves no descriptor on the file.
        QCOMPARE(handlesOnFile(), 0);
        // Its cursors are closed with it.
        QCOMPARE(errorOf([&] { a.moveNext(); }), int(err::ObjectClosed));
    }

    void forwardOnlyReadsAsSnapshot_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("rows");
        QTest::newRow("typed fields in stored order")
            << QStringLiteral("SELECT * FROM V ORDER BY rowid") << QVariantList{} << 5;
        // Collated order descending; accents and case tie, so N decides between the two spellings.
        QTest::newRow("collated order, accents and case tied")
            << QStringLiteral("SELECT Naam, V.N AS nr FROM V ORDER BY Naam DESC, N") << QVariantList{} << 5;
        QTest::newRow("computed columns, parameters")
            << QStringLiteral("SELECT N * ?, Maat + 0, upper(Naam), Prijs > ? FROM V ORDER BY rowid")
            << QVariantList{2, 0.57} << 5;
        // Matches the two spellings of the accented name case-blind: 2 rows.
        QTest::newRow("collated parameter") << QStringLiteral("SELECT N FROM V WHERE Naam = ?")
                                            << QVariantList{QStringLiteral("één Café")} << 2;
        // No N is above 99.
        QTest::newRow("empty result") << QStringLiteral("SELECT * FROM V WHERE N > ?") << QVariantList{99} << 0;
    }

    // A forward-only recordset must give the same fields, types, values and count as a snapshot of
    // the same SQL.
    void forwardOnlyReadsAsSnapshot()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, rows);
        // The value table, with values a read can change.
        Database db = makeValueTable(newPath("forward.db"));
        // The default type.
        Recordset snapshot = db.openRecordset(sql, params);
        Recordset forward = db.openRecordset(sql, params, RecordsetType::ForwardOnly);
        QCOMPARE(forward.type(), RecordsetType::ForwardOnly);
        QCOMPARE(forward.fieldNames(), snapshot.fieldNames());
        QCOMPARE(forward.bof(), snapshot.bof());
        QCOMPARE(forward.eof(), snapshot.eof());
        const QList<Field> a = forward.fields();
        const QList<Field> b = snapshot.fields();
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a.at(i).name, b.at(i).name);
            QCOMPARE(a.at(i).type, b.at(i).type);
        }
        // The last column of the first row, before any move.
        if (rows > 0)
            QCOMPARE(forward.value(forward.fieldNames().constLast()), snapshot.value(snapshot.fieldNames().constLast()));
        const QList<QVariantList> got = readAll(forward);
        const QList<QVariantList> want = readAll(snapshot);
        QCOMPARE(got.size(), rows);
        // After reading to the end, the count equals the rows read.
        QCOMPARE(forward.recordCount(), rows);
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < want.at(r).size(); ++i) {
                // Equal values of another type would read differently further up.
                QCOMPARE(got.at(r).at(i).typeId(), want.at(r).at(i).typeId());
                // Equal value as well as equal type.
                QCOMPARE(got.at(r).at(i), want.at(r).at(i));
            }
        // A new forward read of the same text reads Prijs 0.57 again.
        if (sql.contains(QLatin1String("SELECT *"))) {
            Recordset again = db.openRecordset(sql, params, RecordsetType::ForwardOnly);
            if (rows > 0)
                QCOMPARE(again.value("Prijs"), QVariant(0.57));
        }
    }

    // Forward-only: only moveNext, no writes, no seek; the count grows as rows are read; two reads
    // of one text go on separately.
    void forwardOnlyMoves()
    {
        Database db = makeSeekTable(newPath("moves.db"));
        // Num order with ties broken by Id: r6 (Null), r3, r5, r1, r2, r4, r7.
        const QString sql = QStringLiteral("SELECT Id FROM T ORDER BY Num, Id");
        Recordset rs = db.openRecordset(sql, {}, RecordsetType::ForwardOnly);
        QVERIFY(!rs.bof());
        // The count is of rows read so far: only the first at the start.
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(errorOf([&] { rs.moveFirst(); }), int(err::InvalidOperation));
        QCOMPARE(errorOf([&] { rs.movePrevious(); }), int(err::InvalidOperation));
        QCOMPARE(errorOf([&] { rs.moveLast(); }), int(err::InvalidOperation));
        QCOMPARE(errorOf([&] { rs.edit(); }), int(err::ReadOnly));
        QCOMPARE(errorOf([&] { rs.addNew(); }), int(err::ReadOnly));
        QCOMPARE(errorOf([&] { rs.seek(u"=", {1}); }), int(err::NotSupported));
        // Only one column, so index 1 is unknown.
        QCOMPARE(errorOf([&] { rs.value(1); }), int(err::ItemNotFound));
        QCOMPARE(rs.value("id").toString(), QStringLiteral("r6")); // Null sorts first

        // The same text read twice at once, and as a snapshot meanwhile, each from its own place.
        Recordset twin = db.openRecordset(sql, {}, RecordsetType::ForwardOnly);
        // rs moves one step per turn and twin two, until twin reaches its end.
        QStringList ids, twinIds;
        for (; !rs.eof(); rs.moveNext()) {
            ids << rs.value(0).toString();
            if (!twin.eof()) {
                twinIds << twin.value(0).toString();
                twin.moveNext();
                if (!twin.eof()) {
                    twinIds << twin.value(0).toString();
                    twin.moveNext();
                }
            }
            // A snapshot of the same text opened in each turn reads all 7 rows without disturbing
            // the other two.
            QCOMPARE(db.openRecordset(sql).recordCount(), 7);
        }
        const QStringList order{"r6", "r3", "r5", "r1", "r2", "r4", "r7"};
        QCOMPARE(ids, order);
        QCOMPARE(twinIds, order);
        // All 7 counted after reading to the end.
        QCOMPARE(rs.recordCount(), 7);
        QVERIFY(!rs.bof());
        // At the end there is no row to read and no further move.
        QCOMPARE(errorOf([&] { rs.value(0); }), int(err::NoCurrentRecord));
        QCOMPARE(errorOf([&] { rs.moveNext(); }), int(err::NoCurrentRecord));

        // No Num above 1000.
        Recordset empty = db.openRecordset("SELECT Id FROM T WHERE Num > ?", {1000}, RecordsetType::ForwardOnly);
        QVERIFY(empty.bof());
        QVERIFY(empty.eof());
        QCOMPARE(empty.recordCount(), 0);
        QCOMPARE(errorOf([&] { empty.moveNext(); }), int(err::NoCurrentRecord));
        // A non-SELECT is refused, and Table type is refused for SQL.
        QCOMPARE(errorOf([&] { db.openRecordset("DELETE FROM T", {}, RecordsetType::ForwardOnly); }),
                 int(err::InvalidOperation));
        QCOMPARE(errorOf([&] { db.openRecordset("SELECT Id FROM T", {}, RecordsetType::Table); }),
                 int(err::InvalidOperation));
    }

    // Each row ends the forward read a different way.
    void forwardOnlyReleasesItsRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("destroyed early") << QStringLiteral("destroy");
        QTest::newRow("closed early") << QStringLiteral("close");
        QTest::newRow("read to its end, still held") << QStringLiteral("end");
        QTest::newRow("its database closed") << QStringLiteral("database");
    }

    // Each way of ending a forward-only read must free the checkpoint.
    void forwardOnlyReleasesItsRead()
    {
        QFETCH(QString, how);
        const QString path = newPath("release.db");
        Database db = makeSeekTable(path);
        // optional, so the destroy row can end it early.
        std::optional<Recordset> rs = db.openRecordset("SELECT Id FROM T ORDER BY rowid", {}, RecordsetType::ForwardOnly);
        // The read now stands on its second row.
        rs->moveNext();
        // Written after the read began: the log cannot be emptied under it.
        Database other = ws().openDatabase(path);
        // Written after the read began.
        other.execute("INSERT INTO T(Id, Num) VALUES(?, ?)", {"w1", 50});
        // The open read blocks the checkpoint.
        QVERIFY(!checkpointPasses(path));
        if (how == QLatin1String("destroy")) {
            rs.reset();
        } else if (how == QLatin1String("close")) {
            rs->close();
            QCOMPARE(errorOf([&] { rs->moveNext(); }), int(err::ObjectClosed));
        } else if (how == QLatin1String("end")) {
            int n = 1;
            for (; !rs->eof(); rs->moveNext())
                ++n;
            // 1 for the first row, then 6 more: the seven rows there when the read began.
            QCOMPARE(n, 7); // the row written meanwhile is not in this read
        } else {
            db.close();
            QCOMPARE(errorOf([&] { rs->moveNext(); }), int(err::ObjectClosed));
        }
        // Each way frees the read.
        QVERIFY(checkpointPasses(path));
        // If still open, this connection sees w1: 8 rows.
        if (db.isOpen())
            QCOMPARE(db.openRecordset("SELECT count(*) FROM T").value(0).toInt(), 8);
    }

    // An error while reading a later row ends the read with the same number the snapshot raised at
    // opening, and the statement stays usable.
    void forwardOnlyErrorOnTheWay()
    {
        const QString path = newPath("midway.db");
        Database db = makeSeekTable(path);
        // The fifth row's value overflows while it is computed, after four rows were read.
        const QString sql = QStringLiteral(
            "SELECT Id, CASE WHEN Id = ? THEN abs(-9223372036854775807 - 1) ELSE Num END FROM T ORDER BY rowid");
        // A snapshot reads every row on opening, so it fails at once; its number is the reference.
        const int refused = errorOf([&] { db.openRecordset(sql, {"r5"}); });
        QVERIFY(refused != 0);
        // The first rows compute fine, so the forward read opens.
        Recordset rs = db.openRecordset(sql, {"r5"}, RecordsetType::ForwardOnly);
        QStringList ids;
        // Collects Ids until the move onto r5 throws.
        const int error = errorOf([&] {
            for (; !rs.eof(); rs.moveNext())
                ids << rs.value(0).toString();
        });
        QCOMPARE(error, refused);
        // The four rows read before the failure.
        QCOMPARE(ids, (QStringList{"r1", "r2", "r3", "r4"}));
        // The failure leaves the read at its end.
        QVERIFY(rs.eof());
        QCOMPARE(errorOf([&] { rs.value(0); }), int(err::NoCurrentRecord));
        QCOMPARE(errorOf([&] { rs.moveNext(); }), int(err::NoCurrentRecord));
        db.execute("INSERT INTO T(Id, Num) VALUES(?, ?)", {"w1", 50});
        // The failed read holds nothing.
        QVERIFY(checkpointPasses(path));
        // On the first row it fails as it opens; the statement is fit for use again after either.
        QCOMPARE(errorOf([&] { db.openRecordset(sql, {"r1"}, RecordsetType::ForwardOnly); }), refused);
        // "none" matches no Id, so every row computes: 7 plus w1, 8.
        Recordset whole = db.openRecordset(sql, {"none"}, RecordsetType::ForwardOnly);
        QCOMPARE(readAll(whole).size(), 8);
    }

    // A changed collation version in the file makes opening rebuild the indexes.
    void collationChangeRebuildsIndexes()
    {
        const QString path = newPath("coll.db");
        makeSeekTable(path).close();
        sqlite3 *raw = nullptr;
        sqlite3_open(path.toUtf8().constData(), &raw);
        // Written through a raw connection, so the layer sees the changed value only when it opens
        // the file.
        sqlite3_exec(raw, "UPDATE pxdb_info SET value = '0.0.0.0' WHERE key = 'collation_version'", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
        Database db = ws().openDatabase(path);
        // Opening replaced the version.
        QCOMPARE(db.openRecordset("SELECT value FROM pxdb_info WHERE key = 'collation_version'").value(0).toString()
                     == QStringLiteral("0.0.0.0"),
                 false);
        Recordset rs = db.openTable("T");
        rs.setIndex("Key");
        // The Key order is still the collated one.
        QCOMPARE(walk(rs, true), (QStringList{"r1", "r2", "r3", "r7", "r4", "r5", "r6"}));
    }
};

// Supplies main for TestDao; the moc file included next provides the Q_OBJECT code for this class.
PLATORIX_TEST_MAIN(TestDao)
#include "tst_dao.moc"
