#pragma once
// What the imports write into the open catalogue through its cursors. Every
// lookup sets its cursor's index first. Failures throw dao::Error.

#include "exchange/exchange_row.h"

#include <QString>
#include <optional>

// Adds place 0 "?" when the places table is empty.
void EnsureDefaultPlace();

// The place's number, adding the place (highest number + 1) when no place
// has that name (capitals and small letters alike).
qint32 EnsurePlace(const QString &name);

struct TypeLookup {
    qint32 number = 0;
    bool added = false;
};
// The type's number, adding it (highest number + 1, 1 in an empty table).
TypeLookup EnsureType(const QString &name);
// The type's number; nullopt when no type has that name.
std::optional<qint32> TypeNumber(const QString &name);

// The stored title of the carrier; nullopt when there is none.
std::optional<QString> StoredCarrierTitle(const QString &serie);
void AddCarrier(const ExportRegel &row, qint32 typeNr, qint32 plaatsNr);

void AddSong(const ExportRegel &row);
// Adds the song; false, adding nothing, when its carrier already holds a
// song of that side and number. The unique key answers that in the same
// step as the insert, where a look-up first would search the index twice.
bool AddSongUnlessPresent(const ExportRegel &row);

