#pragma once
// The language file "Linvo.lnv": table Linvo (numbered texts in ten
// languages, record 0 naming the languages) and table Data (the editor's
// list-print settings, one record).

#include "platform/db/dao.h"

namespace LinvoModule {

inline constexpr const char *kLanguageFileName = "Linvo.lnv";
inline constexpr int kLanguageCount = 10;
inline constexpr int kTextSize = 40;

// The open language file and the cursor on its table Data (editor state).
extern dao::Database LinvoDB;
extern dao::Recordset RsData;

// Field names of table Data in creation order: Druk0, Index0, ... Druk9,
// Index9, IndexNR, DrukNR, LetterType, LetterGrote.
QStringList printSettingsFieldNames();

// Creates a new "Linvo.lnv" in the current folder (an existing one is
// replaced) with both tables, record 0 and the default settings record,
// and leaves it closed. Failures throw dao::Error.
void CreateLinvoDatabase();

// Replaces table Data of LinvoDB by a new one holding the default record;
// RsData is then a cursor on it. Made in one transaction, so a failure
// keeps the table that was there.
void CreatePrintSettings();

// Rebuilds table Data when any of its fields is missing.
void CheckPrintSettings();

} // namespace LinvoModule
