#pragma once
// The imports of exchange files into the open catalogue. Each writes the
// import log, shows it (or the no-problems message), closes the import file
// chooser and refreshes the main window.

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
