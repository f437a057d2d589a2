#pragma once
// The export of the main window's selection: the file is chosen (or the
// one chosen last is taken) and its extension picks the writer.

#include <QString>
#include <functional>

// The export file chosen last in this run; empty until the first choice.
extern QString LastExportFile;

// keepName 0 asks for the file; 1 takes LastExportFile when there is one.
void ExportSelection(int keepName);

// The text after the last "." of a path, in capitals; empty without ".".
QString ExportExtension(const QString &path);

// The file dialog; returns the chosen path, empty when cancelled. Tests
// replace it (nullptr restores Qt's dialog).
using ExportFileChooser = std::function<QString()>;
void SetExportFileChooser(ExportFileChooser chooser);
