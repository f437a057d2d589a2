#pragma once
// Names from keys and keys from names. Each lookup switches its cursor to its
// own index, searches it (ignoring the case of letters) and leaves it there.
// Without an open catalogue they throw dao::Error 3420.

#include "platform/db/dao.h"

#include <QString>
#include <QtGlobal>

// What a type or place name is. Its text without the blanks at either end
// (a name of blanks only stays as it is): the form every box shows and
// every lookup by name finds again, compared by the catalogue's collation.
// Names stored with outer blanks (typed so, or from another catalogue)
// keep working under that form.
QString NameShown(const QString &stored);
bool SameName(const dao::Database &db, const QString &a, const QString &b);
// Puts the cursor (a table cursor of Types or Plaatsen in db) on the row of
// that name under nameField's index: the row stored exactly so first, then
// the row stored as the name shows, else the first in name order that is
// the same name by the rule above.
bool SeekName(dao::Recordset &cursor, const dao::Database &db, const QString &nameField, const QString &name);

// The carrier's title; "" when no carrier has that serial number.
QString GetTitelBySerie(const QString &serie);
// GetTypeText of the carrier's type; "" when no carrier has that serial number.
QString GetTypeTextBySerie(const QString &serie);
// The serial number of the first carrier with that title in title order; "".
QString GetSerieByTitel(const QString &titel);
// The place's name as NameShown gives it; "?" when no place has that number.
QString GetPlaatsText(double plaatsNr);
// The type's name as NameShown gives it; "?" when no type has that number.
QString GetTypeText(double typeNr);
// The place's number; -1 when no place has that name (SeekName).
qint32 GetPlaatsNr(const QString &plaatsText);
// The type's number as decimal text; "?" when no type has that name (SeekName).
QString GetTypeNr(const QString &typeText);
