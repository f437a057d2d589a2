#pragma once
// The export of the main window's selection: the file is chosen (or the
// one chosen last is taken) and its extension picks the writer.

#include <QString>
#include <functional>

// The export file chosen last in this run; empty until the first choice.
extern QString LastExportFile;

// keepName 0 asks for the file; 1 takes LastExportFile when there is one.
// A name given without an extension gets that of the dialog's filter; a name
// whose export failed (an unknown extension among them) is not remembered.
// An export into the remembered file says which file it added to, once
// for all the exports of an ExportRun.
void ExportSelection(int keepName);

// The exports of one command, such as the search's export of each of its
// results: the remembered file they added to is told once, when the run
// ends. Runs do not nest: an inner one is part of the outer.
class ExportRun {
public:
    ExportRun();
    ~ExportRun();
    ExportRun(const ExportRun &) = delete;
    ExportRun &operator=(const ExportRun &) = delete;
};

// The text after the last "." of a path, in capitals; empty without ".".
QString ExportExtension(const QString &path);

// The file dialog; returns the chosen path, empty when cancelled. Tests
// replace it (nullptr restores Qt's dialog).
using ExportFileChooser = std::function<QString()>;
void SetExportFileChooser(ExportFileChooser chooser);
