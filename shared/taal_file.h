#pragma once
// The main program's read-only use of the language file.

#include "platform/db/dao.h"

// Applies the data-folder rule to "Linvo.lnv", opens it read-only and makes
// it the source of GetTaalTekst. A missing file, or one that cannot be
// opened as a language file, is reported and ends the program. Opening
// again (a reload) replaces the earlier connection.
void OpenTaalFile();

// The cursor on table Linvo (index VolgNR) while the file is open.
dao::Recordset &RsLinvo();
