#pragma once
// The open catalogue and the current-record keys: program-wide state that the
// main window, the editors, import and export, the search and the CD lookup share.

#include "platform/db/dao.h"

#include <QString>

// The engine's default workspace; catalogues are created, opened and compacted in it.
extern dao::Workspace *WS;

// The open catalogue and one table cursor per table. Valid only while
// IsCatalogusOpen(); a failed or closed opening leaves all five closed.
extern dao::Database CatalogusDB;
extern dao::Recordset RsKlanto;
extern dao::Recordset RsCdInfo;
extern dao::Recordset RsTypes;
extern dao::Recordset RsPlaatsen;

// The catalogue to open, as the caller named it (absolute or relative to the
// current folder); set by the callers of OpenCatalogus.
extern QString CatalogusFile;
// The absolute path of the catalogue last opened.
extern QString CatalogusPath;
// Set for a "repair:" run: the compaction does not reopen the catalogue.
extern bool RepairOnly;

// Current-record keys.
extern QString CurSerieNR;
extern QString CurZijde;
extern QString CurNR;
extern QString CurTypeNR;
extern double CurPlaatsNR;

// True while the database and its four cursors are usable.
bool IsCatalogusOpen();

// Closes the cursors and the database; harmless when nothing is open.
void CloseCatalogus();

// The keys as a newly created or opened catalogue starts with them:
// no carrier, side, number and type "0", place 0.
void ResetCurKeys();

// The cursor when the catalogue is open; otherwise throws dao::Error 3420, so
// that no caller works on the cursor of a closed or failed catalogue.
dao::Recordset &OpenCursor(dao::Recordset &cursor);
dao::Database &OpenCatalogusDB();
