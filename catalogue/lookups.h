#pragma once
// Names from keys and keys from names. Each lookup switches its cursor to its
// own index, searches it (ignoring the case of letters) and leaves it there.
// Without an open catalogue they throw dao::Error 3420.

#include <QString>
#include <QtGlobal>

// The carrier's title; "" when no carrier has that serial number.
QString GetTitelBySerie(const QString &serie);
// GetTypeText of the carrier's type; "" when no carrier has that serial number.
QString GetTypeTextBySerie(const QString &serie);
// The serial number of the first carrier with that title in title order; "".
QString GetSerieByTitel(const QString &titel);
// The place's name, blanks trimmed; "?" when no place has that number.
QString GetPlaatsText(double plaatsNr);
// The type's name, blanks trimmed; "?" when no type has that number.
QString GetTypeText(double typeNr);
// The place's number; -1 when no place has that name.
qint32 GetPlaatsNr(const QString &plaatsText);
// The type's number as decimal text; "?" when no type has that name.
QString GetTypeNr(const QString &typeText);
