#pragma once
// The program's launcher on the user's desktop, "Platorix.desktop", made
// once: an existing one is never changed, whatever it starts.

#include <QString>

// The user's desktop folder: what "xdg-user-dir DESKTOP" answers; without
// that tool, what the user's user-dirs.dirs names, else ~/Desktop.
QString DesktopFolder();
// The desktop folder that the text of a user-dirs.dirs file names.
QString DesktopFolderFromUserDirs(const QByteArray &settings, const QString &home);

QString ShortcutText(const QString &programFile);

// Writes the launcher into the desktop folder when none of that name is
// there. A desktop folder that does not exist is not made for it, and the
// home folder named as the desktop gets none.
void CreateShortcut(const QString &programFile, const QString &desktopFolder);
// For the running program and the user's desktop.
void CreateShortcut();
