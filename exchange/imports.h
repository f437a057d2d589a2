#pragma once
// The imports of exchange files into the open catalogue. Each writes the
// import log, shows it (or the no-problems message), closes the import file
// chooser and refreshes the main window.

#include "platform/db/dao.h"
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

// How long an import waits, with the hourglass, for a catalogue another
// program holds before it stops and says how many songs it stored.
inline constexpr int kCatalogueWaitMs = 30000;
// The wait in force: kCatalogueWaitMs unless set otherwise (0 restores it).
int CatalogueWaitMs();
void SetCatalogueWaitMs(int ms);

// Runs body in one transaction of the open catalogue. A failure undoes the
// transaction and then calls undo, which puts the caller's own state back.
// While another program holds the catalogue, body is tried again, for up
// to CatalogueWaitMs(); any other failure, and the last one, is thrown.
void InCatalogueTransaction(const std::function<void()> &body, const std::function<void()> &undo);

// Begins a transaction on db, waiting for a catalogue another program holds
// as InCatalogueTransaction does; throws the last failure.
void BeginCatalogueTransaction(dao::Database &db);

// "Import stopped; songs stored:", followed by the count (after the reason).
inline constexpr int kTextImportStopped = 2200;
// "Not stored, reason:", followed by the reason in brackets and the line or row.
inline constexpr int kTextNotStoredReason = 2204;

// "Not a regular file:", followed by the file's name.
inline constexpr int kTextNotRegularFile = 2139;
// Tells the user that path is a FIFO, socket or device (or a link to one)
// when state says so; true then, and nothing is to be read. A folder is left
// to the caller's own words.
bool RefusedAsUserFile(platform::UserFileState state, const QString &path);
