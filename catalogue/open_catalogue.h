#pragma once
// Opening the catalogue named by CatalogusFile.

#include <QString>

// Checks CatalogusFile (CheckCatalogus), opens it shared with its four table
// cursors, adds the default place 0 "?" and type 0 "CD" to empty tables, sets
// CatalogusPath, the setting LastFile and the window caption.
// Any catalogue open before is closed first. True when the catalogue is open.
// A failed check shows text 82 and gives false; an unrecognised format shows
// text 82 and ends the program; any other failure of the database shows text
// 82 with the layer's text as detail and gives false. Whenever it does not
// return true, nothing is left open.
bool OpenCatalogus();

// The full path of a catalogue named name while currentFolder is the current
// folder: an absolute name as given, else folder + "/" + name.
QString CatalogusPathFor(const QString &name, const QString &currentFolder);
