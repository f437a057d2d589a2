/*
 * Provides the fixture that the catalogue tests share. It installs a two-language text table and
 * clears one process-wide scripted message answerer before each test. It supplies a window that
 * records what it is asked to do, and builds new catalogues with rows added one at a time through
 * the dao layer. It also turns a catalogue file into sorted, comparable string lists of its schema
 * and rows. resetCatalogue undoes the global catalogue state that a test leaves behind.
 */
#include "tests/catalogue/catalogue_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace catfix {

namespace {

// Holds the Dutch texts, built once on first call. They cover more numbers than the English table,
// so a number such as 2202 has only a Dutch text.
const QMap<int, QString> &dutch()
{
    static const QMap<int, QString> t = {
        {73, QStringLiteral("Catalogus ontbreekt of is alleen-lezen:")},
        {82, QStringLiteral("Catalogus is onbruikbaar of beschadigd.")},
        {101, QStringLiteral("Ja")},
        {102, QStringLiteral("Nee")},
        {109, QStringLiteral("Fout")},
        {137, QStringLiteral("Platorix")},
        {218, QStringLiteral("Catalogus in gebruik; niet hersteld.")},
        {300, QStringLiteral("Lied")},
        {301, QStringLiteral("Uitvoerder")},
        {307, QStringLiteral("Meerdere uitvoerders")},
        {337, QStringLiteral("Vlag 'meerdere uitvoerders' bijgewerkt.")},
        {350, QStringLiteral("Eén uitvoerder")},
        {351, QStringLiteral("Catalogus kan niet hersteld worden.")},
        {2202, QStringLiteral("Schijf vol; catalogus niet hersteld.")},
        {2360, QStringLiteral("De map is niet beschrijfbaar;")},
        {2361, QStringLiteral("de catalogus is ongewijzigd gelaten.")},
        {2400, QStringLiteral("Het bestand is niet beschrijfbaar;")},
        {2401, QStringLiteral("Niet hersteld: bestand heeft meer namen")},
        {2402, QStringLiteral("(harde koppelingen); afgebroken herstel")},
        {2403, QStringLiteral("schaadt het. Herstel een kopie ervan.")},
        {2404, QStringLiteral("Dit bestand bestaat niet.")},
        {2139, QStringLiteral("Geen gewoon bestand:")},
        {2500, QStringLiteral("De catalogus is in gebruik bij een ander")},
        {2501, QStringLiteral("programma; hij is niet geopend.")},
    };
    return t;
}

// Holds the English texts, a subset of the Dutch numbers. A number missing here yields nullopt
// from text and an empty string from of; it does not fall back to Dutch.
const QMap<int, QString> &english()
{
    static const QMap<int, QString> t = {
        {73, QStringLiteral("Catalogue missing or read-only:")},
        {82, QStringLiteral("The catalogue is unusable or damaged.")},
        {101, QStringLiteral("Yes")},
        {102, QStringLiteral("No")},
        {109, QStringLiteral("Error")},
        {137, QStringLiteral("Platorix")},
        {218, QStringLiteral("Catalogue in use; not repaired.")},
        {300, QStringLiteral("Song")},
        {301, QStringLiteral("Performer")},
        {307, QStringLiteral("Several performers")},
        {337, QStringLiteral("Several-performers flags updated.")},
        {350, QStringLiteral("One performer")},
        {351, QStringLiteral("The catalogue cannot be repaired.")},
    };
    return t;
}

// Renders a field value for comparison. An invalid QVariant (Null) becomes "<null>", a byte array
// becomes lowercase hex, and anything else uses QVariant::toString.
QString show(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

// Appends one row to a table. The values are set between addNew and update, and update must come
// before close or the row is not stored. Fields that are not listed keep whatever default the
// table gives them.
void add(dao::Database &db, const QString &table, const QList<std::pair<QString, QVariant>> &values)
{
    dao::Recordset rs = db.openTable(table);
    rs.addNew();
    for (const auto &[name, value] : values)
        rs.setValue(name, value);
    rs.update();
    rs.close();
}

} // namespace

std::optional<QString> Texts::text(int number, int language)
{
    // Any language other than 2 reads the Dutch table, so language 0 and any unknown number both
    // give Dutch.
    const QMap<int, QString> &t = language == 2 ? english() : dutch();
    // The contains check tells a missing entry apart from a stored one. This matters because
    // QMap::value would return an empty string for a missing number.
    if (!t.contains(number))
        return std::nullopt;
    return t.value(number);
}

// Uses the same language choice as text, but a missing number gives an empty QString instead of
// nullopt.
QString Texts::of(int number, int language) { return (language == 2 ? english() : dutch()).value(number); }

void Texts::install()
{
    // Replaces the process-wide text source with a fresh Texts and resets the global language
    // number to 0, so every test starts in Dutch.
    setTextSource(std::make_shared<Texts>());
    TaalNr = 0;
}

testsupport::ScriptedAnswerer &Answers::answerer()
{
    static auto *a = new testsupport::ScriptedAnswerer; // lives as long as the process
    return *a;
}

// Each construction clears the shared answerer, so one Answers object sees only the messages shown
// after it was made.
Answers::Answers() { answerer().clear(); }

QStringList Answers::texts() const { return answerer().texts(); }

const QList<platform::MessageRequest> &Answers::messages() const { return answerer().messages(); }

void initTest()
{
    Texts::install();
    // A temporary Answers is created only to clear the record of earlier message boxes.
    Answers();
}

// Records each call as a line in calls, in call order, so a test can compare the whole sequence.
// For example, the performers tree with root "A" records "tree performers: A".
void RecordingWindow::vulAlfabetBoom(AlfabetBoom tree, const QString &rootText)
{
    calls << (tree == AlfabetBoom::Performers ? QStringLiteral("tree performers: ") : QStringLiteral("tree songs: "))
                 + rootText;
}

void RecordingWindow::vulTitelLijst() { calls << QStringLiteral("titles"); }

void RecordingWindow::setCaption(const QString &caption) { calls << QStringLiteral("caption: ") + caption; }

QString newCatalogue(const QString &folderName, const QString &fileName)
{
    // newFolder supplies a fresh folder for each call, and the file name is made absolute inside
    // it before the catalogue is created there.
    const QString path = QDir(testsupport::environment().newFolder(folderName)).absoluteFilePath(fileName);
    CreateCatalogus(path);
    return path;
}

dao::Database openDb(const QString &path) { return dao::Workspace::defaultWorkspace().openDatabase(path); }

void addType(dao::Database &db, int nr, const QString &text)
{
    add(db, QStringLiteral("Types"), {{QStringLiteral("TypeNR"), nr}, {QStringLiteral("TypeText"), text}});
}

void addPlace(dao::Database &db, int nr, const QString &text)
{
    add(db, QStringLiteral("Plaatsen"), {{QStringLiteral("PlaatsNR"), nr}, {QStringLiteral("PlaatsText"), text}});
}

void addCarrier(dao::Database &db, const QString &serie, const QString &titel, int typeNr, int plaatsNr, bool multi)
{
    add(db, QStringLiteral("CdInfo"),
        {{QStringLiteral("SerieNR"), serie},
         {QStringLiteral("Titel"), titel},
         {QStringLiteral("TypeNR"), typeNr},
         {QStringLiteral("PlaatsNR"), plaatsNr},
         {QStringLiteral("Multi"), multi}});
}

void addSong(dao::Database &db, const QString &serie, int zijde, int nr, const QString &lied,
             const QVariant &uitvoerder)
{
    add(db, QStringLiteral("Klanto"),
        {{QStringLiteral("SerieNR"), serie},
         {QStringLiteral("Zijde"), zijde},
         {QStringLiteral("NR"), nr},
         {QStringLiteral("Lied"), lied},
         {QStringLiteral("Uitvoerder"), uitvoerder}});
}

// Lists tables in the order tableDefs gives them. Under each table come its fields, each followed
// by its properties, and then its indexes. All relations come after all tables.
QStringList schemaOf(dao::Database &db)
{
    QStringList out;
    for (const dao::TableDef &t : db.tableDefs()) {
        out << QStringLiteral("table %1").arg(t.name);
        for (const dao::Field &f : t.fields) {
            // Only Text fields show their size. For example, a required Text field of size 50 gets
            // " 50 required" after its type name, and " zero-length" is appended when empty
            // strings are allowed.
            out << QStringLiteral("  field %1 %2%3%4%5")
                       .arg(f.name, dao::dataTypeName(f.type),
                            f.type == dao::DataType::Text ? QStringLiteral(" %1").arg(f.size) : QString(),
                            f.required ? QStringLiteral(" required") : QString(),
                            f.allowZeroLength ? QStringLiteral(" zero-length") : QString());
            for (const dao::Property &p : db.properties(t.name, f.name))
                out << QStringLiteral("    property %1 %2 %3").arg(p.name, dao::dataTypeName(p.type), show(p.value));
        }
        for (const dao::Index &i : t.indexes)
            out << QStringLiteral("  index %1 (%2)%3")
                       .arg(i.name, i.fields.join(QLatin1Char(',')), i.unique ? QStringLiteral(" unique") : QString());
    }
    for (const dao::Relation &r : db.relations()) {
        QStringList links;
        for (const dao::RelationField &f : r.fields)
            links << f.name + QLatin1Char('>') + f.foreignName;
        // The four strings fill %1 to %4 in one call; a second arg call then fills %5 with the
        // integer attributes.
        out << QStringLiteral("relation %1 %2>%3 %4 attributes %5")
                   .arg(r.name, r.table, r.foreignTable, links.join(QLatin1Char(',')))
                   .arg(r.attributes);
    }
    return out;
}

// Opens every table in turn and writes one line per row: the table name, then every field through
// show, joined by " | ". A table without rows adds nothing.
QStringList rowsOf(dao::Database &db)
{
    QStringList out;
    for (const dao::TableDef &t : db.tableDefs()) {
        dao::Recordset rs = db.openTable(t.name);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList values;
            for (int i = 0; i < rs.fieldCount(); ++i)
                values << show(rs.value(i));
            out << t.name + QLatin1String(": ") + values.join(QLatin1String(" | "));
        }
        rs.close();
    }
    return out;
}

// Opens its own handle on the file, so the caller needs no open database. The schema lines come
// before the row lines.
QStringList contentsOf(const QString &path)
{
    dao::Database db = openDb(path);
    const QStringList out = schemaOf(db) + rowsOf(db);
    db.close();
    return out;
}

// Reads a single named field from each row of the table, one string per row.
QStringList column(dao::Database &db, const QString &table, const QString &field)
{
    QStringList out;
    dao::Recordset rs = db.openTable(table);
    for (; !rs.eof(); rs.moveNext())
        out << show(rs.value(field));
    rs.close();
    return out;
}

QStringList filesIn(const QString &folder)
{
    // Includes hidden and system entries so that files starting with a dot are listed too. The .
    // and .. entries are left out, and the result is sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Closes the open catalogue first and then clears the file name, path, repair-only flag and
// window. This leaves the next test with no catalogue and no window attached.
void resetCatalogue()
{
    CloseCatalogus();
    CatalogusFile.clear();
    CatalogusPath.clear();
    RepairOnly = false;
    setCatalogueWindow(nullptr);
}

} // namespace catfix
