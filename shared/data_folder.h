#pragma once
// Makes the folder that holds a data file the current folder, before the
// file is opened by name: the file's own folder, else the folder named by
// MDB, else the program's folder (and for Linvo, QUARN last).

#include <QString>

enum class DataFolderFlavour { Platorix, Linvo };

// A folder that has to be entered and cannot be ends the program; Platorix
// first shows text 335 followed by the folder, when texts can be looked up.
void ChangeToDataFolder(const QString &fileName, DataFolderFlavour flavour = DataFolderFlavour::Platorix);

// A file of that name exists (relative names against the current folder)
// and is not hidden (a name beginning with ".").
bool IsDataFileFound(const QString &fileName);

// The program's own folder (the folder of the executable).
QString ProgramFolder();
