/*
 * Describes the catalogue file as fixed lists of table definitions, index specs and relation
 * specs, and builds a new database from them. CreateNewCatalogus creates the file and appends the
 * tables. It then sets the display properties of the two Boolean fields, and only then adds the
 * indexes and relations, because each of these steps refers to tables and fields that must already
 * exist. CreateIndexes and CreateRelations also work alone on an existing database to add whatever
 * is missing. They pass over a step that fails instead of stopping.
 */
#include "catalogue/schema.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/field_sizes.h"
#include "shared/taal.h"

#include <QFileInfo>

using dao::DataType;

namespace {

// Size is 0 for every type other than Text. Required and allowZeroLength are set on the field
// after construction.
dao::Field field(const char *name, DataType type, int size, bool required, bool zeroLength)
{
    dao::Field f(QString::fromLatin1(name), type, size);
    f.required = required;
    f.allowZeroLength = zeroLength;
    return f;
}

QList<dao::TableDef> tableDefs()
{
    // Named flags keep the long argument lists readable: req/opt is the required flag, zl/nozl the
    // zero-length flag.
    const bool req = true, opt = false, zl = true, nozl = false;

    dao::TableDef klanto(QStringLiteral("Klanto"));
    klanto.appendField(field("Lied", DataType::Text, kLiedSize, req, nozl));
    // Uitvoerder is the only song field that may be left unset or hold the empty text.
    klanto.appendField(field("Uitvoerder", DataType::Text, kUitvoerderSize, opt, zl));
    klanto.appendField(field("Zijde", DataType::Byte, 0, req, nozl));
    klanto.appendField(field("NR", DataType::Integer, 0, req, nozl));
    klanto.appendField(field("Tijd", DataType::Date, 0, opt, nozl));
    klanto.appendField(field("SerieNR", DataType::Text, kSerieNrSize, req, nozl));

    dao::TableDef cdInfo(QStringLiteral("CdInfo"));
    cdInfo.appendField(field("SerieNR", DataType::Text, kSerieNrSize, req, nozl));
    cdInfo.appendField(field("Titel", DataType::Text, kTitelSize, req, nozl));
    cdInfo.appendField(field("TypeNR", DataType::Long, 0, req, nozl));
    cdInfo.appendField(field("Multi", DataType::Boolean, 0, opt, nozl));
    cdInfo.appendField(field("Reeks", DataType::Boolean, 0, opt, nozl));
    cdInfo.appendField(field("Prijs", DataType::Currency, 0, opt, nozl));
    cdInfo.appendField(field("PlaatsNR", DataType::Long, 0, req, nozl));
    cdInfo.appendField(field("KoopDatum", DataType::Date, 0, opt, nozl));

    dao::TableDef types(QStringLiteral("Types"));
    types.appendField(field("TypeNR", DataType::Long, 0, req, nozl));
    types.appendField(field("TypeText", DataType::Text, kNaamSize, req, nozl));
    types.appendField(field("Omschrijving", DataType::Text, kOmschrijvingSize, opt, zl));

    dao::TableDef plaatsen(QStringLiteral("Plaatsen"));
    plaatsen.appendField(field("PlaatsText", DataType::Text, kNaamSize, req, nozl));
    plaatsen.appendField(field("PlaatsNR", DataType::Long, 0, req, nozl));
    plaatsen.appendField(field("PlaatsOmschrijving", DataType::Text, kOmschrijvingSize, opt, zl));

    return {klanto, cdInfo, types, plaatsen};
}

// One index to add: the table, the index name, its fields in sort order, and whether duplicates
// are refused.
struct IndexSpec {
    const char *table;
    const char *name;
    QStringList fields;
    bool unique;
};

QList<IndexSpec> indexSpecs()
{
    auto l = [](const char *f) { return QString::fromLatin1(f); };
    // Serie_Zijde_NR allows one song per number on each side of a carrier. CdInfo's SerieNR allows
    // one carrier per serie, and types and places are unique by both number and text.
    return {
        {"Klanto", "Lied", {l("Lied"), l("Uitvoerder"), l("SerieNR")}, false},
        {"Klanto", "Uitvoerder", {l("Uitvoerder"), l("Lied"), l("SerieNR")}, false},
        {"Klanto", "SerieNR", {l("SerieNR")}, false},
        {"Klanto", "Serie_Zijde_NR", {l("SerieNR"), l("Zijde"), l("NR")}, true},
        {"CdInfo", "Titel", {l("Titel")}, false},
        {"CdInfo", "Soort", {l("TypeNR")}, false},
        {"CdInfo", "SerieNR", {l("SerieNR")}, true},
        {"Types", "TypeNR", {l("TypeNR")}, true},
        {"Types", "TypeText", {l("TypeText")}, true},
        {"Plaatsen", "PlaatsText", {l("PlaatsText")}, true},
        {"Plaatsen", "PlaatsNR", {l("PlaatsNR")}, true},
    };
}

// One relation: table holds the key, foreignTable refers to it, and field carries the same name on
// both sides.
struct RelationSpec {
    const char *name;
    const char *table;
    const char *foreignTable;
    const char *field;
};

// Carrier to its songs by SerieNR, type to carriers by TypeNR, and place to carriers by PlaatsNR.
constexpr RelationSpec relationSpecs[] = {
    {"Rel_CD2Song", "CdInfo", "Klanto", "SerieNR"},
    {"Rel_Type2CD", "Types", "CdInfo", "TypeNR"},
    {"Rel_CD2Plaats", "Plaatsen", "CdInfo", "PlaatsNR"},
};

dao::Property property(const char *name, DataType type, const QVariant &value)
{
    return dao::Property{QString::fromLatin1(name), type, value, false};
}

} // namespace

void CreateCatalogus(const QString &path)
{
    // Deletes the existing database files first, so the create call below does not refuse the
    // name.
    if (QFileInfo::exists(path))
        dao::Workspace::deleteDatabaseFiles(path);
    CreateNewCatalogus(path);
}

// Tables go in before the properties, indexes and relations that name them.
void CreateNewCatalogus(const QString &path)
{
    dao::Database db = WS->createDatabase(path, QString::fromLatin1(dao::dbLangDutch));
    try {
        for (const dao::TableDef &def : tableDefs())
            db.appendTableDef(def);
        SetJaNeeVeldEigenschappen(db, QStringLiteral("CdInfo"), QStringLiteral("Multi"), GetTaalTekst({350}),
                                  GetTaalTekst({307}));
        SetJaNeeVeldEigenschappen(db, QStringLiteral("CdInfo"), QStringLiteral("Reeks"), GetTaalTekst({102}),
                                  GetTaalTekst({101}));
        CreateIndexes(db);
        CreateRelations(db);
    } catch (...) {
        // The database is closed before the failure travels on. Whatever was appended up to then
        // stays in the file.
        db.close();
        throw;
    }
    db.close();
}

void CreateIndexes(dao::Database &db, QStringList *failures)
{
    // Each index is tried on its own, so one failure does not stop the rest.
    for (const IndexSpec &spec : indexSpecs()) {
        try {
            db.appendIndex(QString::fromLatin1(spec.table),
                           dao::Index(QString::fromLatin1(spec.name), spec.fields, spec.unique));
        } catch (const dao::Error &e) {
            // An index of that name already being there is the expected case on an existing
            // catalogue, so it is not reported.
            if (failures && e.number() != dao::err::IndexExists)
                failures->append(e.text());
        }
    }
}

// Every dao::Error is swallowed here. Nothing tells the caller which relations were not made.
void CreateRelations(dao::Database &db)
{
    for (const RelationSpec &spec : relationSpecs) {
        try {
            dao::Relation rel(QString::fromLatin1(spec.name), QString::fromLatin1(spec.table),
                              QString::fromLatin1(spec.foreignTable), 0);
            rel.appendField(QString::fromLatin1(spec.field), QString::fromLatin1(spec.field));
            db.appendRelation(rel);
        } catch (const dao::Error &) {
        }
    }
}

void SetJaNeeVeldEigenschappen(dao::Database &db, const QString &table, const QString &fieldName,
                               const QString &falseText, const QString &trueText)
{
    // "??????u?" in UTF-16LE, the value a database tool expects here.
    static const QByteArray guid = QByteArray::fromHex("3f003f003f003f003f003f0075003f00");
    const QList<dao::Property> props = {
        property("ColumnWidth", DataType::Integer, -1),
        property("ColumnOrder", DataType::Integer, 0),
        property("ColumnHidden", DataType::Boolean, false),
        property("DisplayControl", DataType::Integer, 111),
        property("GUID", DataType::Binary, guid),
        property("RowSourceType", DataType::Text, QStringLiteral("Value List")),
        property("RowSource", DataType::Memo, QStringLiteral("0;") + falseText + QStringLiteral(";-1;") + trueText),
        property("BoundColumn", DataType::Integer, 1),
        property("ColumnCount", DataType::Integer, 2),
        property("ColumnHeads", DataType::Boolean, false),
        property("ListRows", DataType::Integer, 8),
        property("ListWidth", DataType::Text, QStringLiteral("0")),
        property("LimitToList", DataType::Boolean, true),
        property("ColumnWidths", DataType::Text, QStringLiteral("0;3100")),
    };
    // Properties are added one at a time. A failure stops the loop and leaves the earlier ones in
    // place.
    for (const dao::Property &p : props)
        db.appendProperty(table, fieldName, p);
}
