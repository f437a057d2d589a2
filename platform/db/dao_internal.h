#pragma once
// Internals shared by the layer's sources; not for callers.

#include "platform/db/dao_types.h"

namespace dao::internal {

// Characters as SQLite's length() counts them: code points.
int characterCount(const QString &text);
// toStorage() with the field's name for the error text.
QVariant toStorage(DataType type, const QVariant &value, int size, const QString &field);

} // namespace dao::internal
