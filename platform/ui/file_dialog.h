#pragma once
// The file dialogs as the programs use them. Every one of them lists files
// by their names alone: to show a file's type or icon, Qt's own dialog
// opens the files it lists (a catalogue, its -wal and -shm files among
// them) and closes them again, and closing any descriptor of a file drops
// every record lock the process holds on it. The database engine's locks
// are what tell other programs the catalogue is in use; without them they
// fold the log into the file and delete it under the program.

#include <QFileDialog>
#include <QString>

class QApplication;

namespace platform {

// For the whole program: Qt's own dialogs are the widget ones (a native
// dialog of the desktop, in this process, would read the files it lists),
// and each file list in them (a file dialog's, or the file system model
// inside another, as the print dialog's completer) takes its icons and type
// texts from the file names alone (their extensions, through the shared
// MIME database's patterns) as the dialog is first shown. Qt makes some
// of its own (the print dialog's file chooser); the programs' own go
// through the functions below in any case.
void ListFilesByNameOnly(QApplication &app);

// The name with the first extension of the filter ("Klanto (*.klt *.KLT)"
// gives ".klt") added when the name's file part has none; otherwise, or
// when the filter names no extension, the name as it is.
QString WithFilterExtension(const QString &name, const QString &filter);

// The file name chosen in a save dialog, WithFilterExtension of the filter
// chosen with it; empty when the dialog is cancelled.
QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QFileDialog::Options options = {});

// An existing file chosen in an open dialog; empty when cancelled.
QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QFileDialog::Options options = {});

} // namespace platform
