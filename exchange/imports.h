#pragma once
// The imports of exchange files into the open catalogue. Each writes the
// import log, shows it (or the no-problems message), closes the import file
// chooser and refreshes the main window.

#include "platform/files/user_file.h"

#include <QString>
#include <functional>

// Comma-separated exchange lines.
void ImportCsv(const QString &path);
// The first worksheet of a workbook (.xlsx, .ods, .xls).
void ImportXls(const QString &path);

// How the finished log is shown; by default the log viewer, modally.
// Tests replace it (nullptr restores the default).
using LogShower = std::function<void(const QString &logPath, const QStringList &entries)>;
void SetLogShower(LogShower shower);

// "Not a regular file:", followed by the file's name.
inline constexpr int kTextNotRegularFile = 2139;
// Tells the user that path is a FIFO, socket or device (or a link to one)
// when state says so; true then, and nothing is to be read. A folder is left
// to the caller's own words.
bool RefusedAsUserFile(platform::UserFileState state, const QString &path);
