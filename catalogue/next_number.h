#pragma once
// Numbers for new types and places: every path that adds one (the editors,
// the imports, the disc window) numbers it here.

#include "platform/db/dao.h"

#include <QString>

// One above the highest number in the index's order; 1 for an empty table.
// Numbers left free below the highest are never used again.
qint64 NextNumber(dao::Recordset &cursor, const QString &index, const QString &field);
