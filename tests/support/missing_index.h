#pragma once
// A catalogue that lacks one of its indexes, as an older program or a damaged
// file leaves it: the index and its entry in the engine's own list of
// indexes removed through plain SQL, with no other connection to the file.

#include "platform/db/dao.h"

#include <stdexcept>

namespace testsupport {

inline void removeIndex(dao::Database &db, const QString &table, const QString &index)
{
    const QVariantList key{table.toCaseFolded(), index.toCaseFolded()};
    QString sqlName;
    {
        dao::Recordset r = db.openRecordset(
            QStringLiteral("SELECT sql_name FROM pxdb_indexes WHERE table_key = ? AND name_key = ?"), key);
        if (r.eof())
            throw std::runtime_error("no such index: " + index.toStdString());
        sqlName = r.value(0).toString();
    }
    db.execute(QStringLiteral("DELETE FROM pxdb_indexes WHERE table_key = ? AND name_key = ?"), key);
    // Last: a change of the schema makes the engine read its indexes again.
    db.execute(QStringLiteral("DROP INDEX \"%1\"").arg(sqlName.replace(QLatin1Char('"'), QStringLiteral("\"\""))));
}

} // namespace testsupport
