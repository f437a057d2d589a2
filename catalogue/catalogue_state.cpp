/*
 * Holds the open catalogue as process-wide state: one database, four table cursors and the current
 * record's keys. IsCatalogusOpen needs all five to be open. CloseCatalogus drops them. OpenCursor
 * and OpenCatalogusDB return them only while they are open and otherwise throw ObjectClosed.
 */
#include "catalogue/catalogue_state.h"

dao::Workspace *WS = &dao::Workspace::defaultWorkspace();

dao::Database CatalogusDB;
dao::Recordset RsKlanto;
dao::Recordset RsCdInfo;
dao::Recordset RsTypes;
dao::Recordset RsPlaatsen;

QString CatalogusFile;
QString CatalogusPath;
bool RepairOnly = false;

QString CurSerieNR;
QString CurZijde;
QString CurNR;
QString CurTypeNR;
double CurPlaatsNR = 0;

bool IsCatalogusOpen()
{
    return CatalogusDB.isOpen() && RsKlanto.isOpen() && RsCdInfo.isOpen() && RsTypes.isOpen() && RsPlaatsen.isOpen();
}

void CloseCatalogus()
{
    // Fresh handles rather than close(): nothing keeps a reference to the old objects.
    RsKlanto = {};
    RsCdInfo = {};
    RsTypes = {};
    RsPlaatsen = {};
    // The database is closed after the cursors are released, then replaced by an empty handle.
    CatalogusDB.close();
    CatalogusDB = {};
}

void ResetCurKeys()
{
    CurSerieNR.clear();
    // The numeric keys go back to "0" and the serie to empty.
    CurZijde = QStringLiteral("0");
    CurNR = QStringLiteral("0");
    CurTypeNR = QStringLiteral("0");
    CurPlaatsNR = 0;
}

namespace {
[[noreturn]] void notOpen()
{
    throw dao::Error(dao::err::ObjectClosed, QStringLiteral("No catalogue is open."));
}
} // namespace

dao::Recordset &OpenCursor(dao::Recordset &cursor)
{
    if (!CatalogusDB.isOpen() || !cursor.isOpen())
        notOpen();
    return cursor;
}

dao::Database &OpenCatalogusDB()
{
    if (!CatalogusDB.isOpen())
        notOpen();
    return CatalogusDB;
}
