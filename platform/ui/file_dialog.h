#pragma once
// The save dialog as the programs use it: a name typed without an extension
// gets the extension of the filter chosen in the dialog.

#include <QFileDialog>
#include <QString>

namespace platform {

// The name with the first extension of the filter ("Klanto (*.klt *.KLT)"
// gives ".klt") added when the name's file part has none; otherwise, or
// when the filter names no extension, the name as it is.
QString WithFilterExtension(const QString &name, const QString &filter);

// The file name chosen in a save dialog, WithFilterExtension of the filter
// chosen with it; empty when the dialog is cancelled.
QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filters,
                        QFileDialog::Options options = {});

} // namespace platform
