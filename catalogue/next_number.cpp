/*
 * Gives the number for a new row, one above the highest in the chosen index order.
 */
#include "catalogue/next_number.h"

qint64 NextNumber(dao::Recordset &cursor, const QString &index, const QString &field)
{
    if (cursor.recordCount() == 0)
        return 1;
    cursor.setIndex(index);
    cursor.moveLast();
    return cursor.value(field).toLongLong() + 1;
}
