#pragma once
// What the program does with a catalogue file it is given: the check, the
// repair when the check fails, the opening and a read of every row.

#include "catalogue/catalogue.h"
#include "fuzz/fuzz_support.h"

#include <exception>

namespace fuzzsupport {

inline void readAll(dao::Recordset &rs, const QString &index)
{
    rs.setIndex(index);
    int rows = 0;
    for (rs.moveFirst(); !rs.eof() && rows < 5000; rs.moveNext(), ++rows)
        for (int i = 0; i < rs.fieldCount(); ++i)
            rs.value(i);
}

inline void probeCatalogue(const QString &path)
{
    WS = &dao::Workspace::defaultWorkspace();
    CatalogusFile = path;
    RepairOnly = true;
    try {
        if (!CheckCatalogus(path)) {
            RepairCatalogus();
            if (!CheckCatalogus(path))
                return;
        }
        if (!OpenCatalogus())
            return;
        readAll(RsKlanto, QStringLiteral("Serie_Zijde_NR"));
        readAll(RsCdInfo, QStringLiteral("Titel"));
        readAll(RsTypes, QStringLiteral("TypeNR"));
        readAll(RsPlaatsen, QStringLiteral("PlaatsNR"));
        RsCdInfo.setIndex(QStringLiteral("SerieNR"));
        RsCdInfo.seek(u"=", {QStringLiteral("A1")});
    } catch (const dao::Error &) {
    } catch (const ProgramEnded &) {
    }
    CloseCatalogus();
}

} // namespace fuzzsupport
