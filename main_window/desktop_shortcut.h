#pragma once
// The program's launcher on the user's desktop, "Platorix.desktop", made
// once: an existing one is never changed, whatever it starts.

#include <QString>

// The user's desktop folder: what "xdg-user-dir DESKTOP" answers, else
// ~/Desktop.
QString DesktopFolder();

QString ShortcutText(const QString &programFile);

// Writes the launcher into the desktop folder when none of that name is
// there. A desktop folder that does not exist is not made for it.
void CreateShortcut(const QString &programFile, const QString &desktopFolder);
// For the running program and the user's desktop.
void CreateShortcut();
