#pragma once
// The catalogue file type ".klt" tied to this program: a shared-MIME-info
// package for "*.klt", a desktop entry that opens a catalogue with the
// program and offers the action "Repareren" (a "repair:" run), and the five
// association values in the HKEY_CLASSES_ROOT settings.

#include <QList>
#include <QString>

// The running program's executable, absolute.
QString ProgramFile();

// Where the association goes.
struct FileTypeTarget {
    QString programFile; // the executable the entries start
    QString dataHome;    // $XDG_DATA_HOME, else ~/.local/share

    // The running program in the user's data folder.
    static FileTypeTarget current();
    QString mimePackageFile() const; // <dataHome>/mime/packages/platorix.xml
    QString desktopEntryFile() const; // <dataHome>/applications/platorix.desktop
};

inline constexpr char kCatalogueMimeType[] = "application/x-platorix-catalogue";

struct AssociationValue {
    QString key;   // below HKEY_CLASSES_ROOT; the value is the key's default (unnamed) value
    QString value;
};

// The five values in the order they are written; the program's path is in
// double quotes, so a path with blanks is not split.
QList<AssociationValue> FileTypeValues(const QString &programFile);

// One argument of a desktop entry's Exec key, quoted and escaped by the
// freedesktop rules (ready to be written into the file).
QString DesktopExecArgument(const QString &argument);
// A text as a desktop entry's string value (backslash, line breaks escaped).
QString DesktopStringValue(const QString &text);

QString MimePackageText();
QString DesktopEntryText(const QString &programFile);

// Writes the package, the desktop entry and the five values, every one
// attempted whatever became of the others, and refreshes the MIME and
// desktop databases when their tools are installed and their file was
// written. A file whose place holds something other than a regular file (a
// FIFO, a device, a link to one) is neither read nor replaced. True when
// everything was written.
bool RegisterFileType(const FileTypeTarget &target = FileTypeTarget::current());

// True when the five values hold what the registration writes for this
// program (compared in upper case) and both files are in place with the
// contents it writes.
bool IsFileTypeRegistered(const FileTypeTarget &target = FileTypeTarget::current());
