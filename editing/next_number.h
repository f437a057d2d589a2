#pragma once
// Numbers for new types and places.

#include "platform/db/dao.h"

#include <QString>

// One above the highest number in the index's order; 1 for an empty table.
qint64 NextNumber(dao::Recordset &cursor, const QString &index, const QString &field);
