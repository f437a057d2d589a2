// A valid catalogue with rows, its pages overwritten in places by the input.

#include "fuzz/catalogue_probe.h"

#include <QFile>

namespace {

// Builds a catalogue once and keeps its file's bytes: two types (0 and 1), two places (0 and 1),
// and six carriers A1 to A6 of twelve songs each, every carrier in place 1.
const QByteArray &pristine()
{
    // The static initializer runs only on the first call, so every input patches the same base
    // bytes and the catalogue is built once per process.
    static const QByteArray bytes = [] {
        const QString path = fuzzsupport::freshFolder() + QStringLiteral("/Pristine.klt");
        CreateCatalogus(path);
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        const auto add = [&db](const QString &table, const QList<std::pair<const char *, QVariant>> &values) {
            dao::Recordset rs = db.openTable(table);
            rs.addNew();
            for (const auto &[field, value] : values)
                rs.setValue(QString::fromLatin1(field), value);
            rs.update();
        };
        add(QStringLiteral("Types"), {{"TypeNR", 0}, {"TypeText", QStringLiteral("CD")}});
        add(QStringLiteral("Types"), {{"TypeNR", 1}, {"TypeText", QStringLiteral("LP")}});
        add(QStringLiteral("Plaatsen"), {{"PlaatsNR", 0}, {"PlaatsText", QStringLiteral("?")}});
        add(QStringLiteral("Plaatsen"), {{"PlaatsNR", 1}, {"PlaatsText", QStringLiteral("Kast")}});
        // Carrier c takes type c % 2, so A1, A3 and A5 are type 1 and A2, A4 and A6 type 0; both
        // types are used.
        for (int c = 1; c <= 6; ++c) {
            const QString serie = QStringLiteral("A%1").arg(c);
            add(QStringLiteral("CdInfo"), {{"SerieNR", serie}, {"Titel", QStringLiteral("Titel %1 é").arg(c)},
                                           {"TypeNR", c % 2}, {"PlaatsNR", 1}, {"Prijs", 12.57}});
            for (int s = 1; s <= 12; ++s)
                add(QStringLiteral("Klanto"), {{"SerieNR", serie}, {"Zijde", 1}, {"NR", s},
                                               {"Lied", QStringLiteral("Lied %1-%2").arg(c).arg(s)},
                                               {"Uitvoerder", QStringLiteral("Uitvoerder %1").arg(s % 4)}});
        }
        db.close();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QByteArray base = pristine();
    // The input overwrites the pristine file in places, with 4096 handed to patchedPages as the
    // page size.
    const QByteArray file = fuzzsupport::patchedPages(base, 4096, data, size);
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/A.klt");
    fuzzsupport::writeFile(path, reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()));
    // Checks the file, repairs it when the check fails, then opens it and reads its tables.
    fuzzsupport::probeCatalogue(path);
    return 0;
}
