/*
 * Writes import rows into the catalogue as places, types, carriers and songs, each through the
 * shared cursor OpenCursor returns for its table. Each adding function stages a record with addNew
 * and setValue, then calls update. If update throws, it cancels the staged record and rethrows, so
 * the cursor holds no pending addition and the caller's transaction decides what to keep.
 * AddSongUnlessPresent detects a song that is already there from AddSong's failure, not from a
 * look-up beforehand.
 */
#include "exchange/import_store.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "catalogue/next_number.h"

namespace {

// An absent value becomes a null QVariant, so the field is stored empty, not as 0.
QVariant optionalValue(const std::optional<double> &v) { return v ? QVariant(*v) : QVariant(); }

} // namespace

void EnsureDefaultPlace()
{
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    // Any record at all leaves the table unchanged, even if place 0 is not among them.
    if (places.recordCount() > 0)
        return;
    places.addNew();
    places.setValue(QStringLiteral("PlaatsNR"), 0);
    places.setValue(QStringLiteral("PlaatsText"), QStringLiteral("?"));
    places.update();
}

qint32 EnsurePlace(const QString &name)
{
    const qint32 found = GetPlaatsNr(name);
    // Any number of 0 or more counts as found; only a negative one leads to adding the place.
    if (found >= 0)
        return found;
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    const qint32 number = qint32(NextNumber(places, QStringLiteral("PlaatsNR"), QStringLiteral("PlaatsNR")));
    places.addNew();
    places.setValue(QStringLiteral("PlaatsNR"), number);
    places.setValue(QStringLiteral("PlaatsText"), name);
    try {
        places.update();
    } catch (...) {
        // Dropping the staged record keeps the shared cursor usable for the next caller; the error
        // still reaches the caller's transaction.
        places.cancelUpdate();
        throw;
    }
    return number;
}

std::optional<qint32> TypeNumber(const QString &name)
{
    dao::Recordset &types = OpenCursor(RsTypes);
    if (!SeekName(types, OpenCatalogusDB(), QStringLiteral("TypeText"), name))
        return std::nullopt;
    return types.value(QStringLiteral("TypeNR")).toInt();
}

TypeLookup EnsureType(const QString &name)
{
    // added is true only on the path below that inserts, so a caller learns of each new type once.
    if (const auto found = TypeNumber(name))
        return {*found, false};
    dao::Recordset &types = OpenCursor(RsTypes);
    const qint32 number = qint32(NextNumber(types, QStringLiteral("TypeNR"), QStringLiteral("TypeNR")));
    types.addNew();
    types.setValue(QStringLiteral("TypeNR"), number);
    types.setValue(QStringLiteral("TypeText"), name);
    try {
        types.update();
    } catch (...) {
        types.cancelUpdate();
        throw;
    }
    return {number, true};
}

std::optional<QString> StoredCarrierTitle(const QString &serie)
{
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    // The seek runs on the current index, so the index is set before it.
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {serie});
    if (cd.noMatch())
        return std::nullopt;
    const QVariant titel = cd.value(QStringLiteral("Titel"));
    // A carrier with a null title still counts as present: it gives an empty string, not nullopt.
    return titel.isNull() ? QString() : titel.toString();
}

void AddCarrier(const ExportRegel &row, qint32 typeNr, qint32 plaatsNr)
{
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.addNew();
    cd.setValue(QStringLiteral("Titel"), row.Titel);
    cd.setValue(QStringLiteral("SerieNR"), row.SerieNR);
    cd.setValue(QStringLiteral("TypeNR"), typeNr);
    cd.setValue(QStringLiteral("PlaatsNR"), plaatsNr);
    cd.setValue(QStringLiteral("Multi"), false);
    cd.setValue(QStringLiteral("Reeks"), false);
    cd.setValue(QStringLiteral("KoopDatum"), optionalValue(row.KoopDatum));
    try {
        cd.update();
    } catch (...) {
        cd.cancelUpdate();
        throw;
    }
}

void AddSong(const ExportRegel &row)
{
    dao::Recordset &songs = OpenCursor(RsKlanto);
    songs.addNew();
    songs.setValue(QStringLiteral("Lied"), row.Lied);
    songs.setValue(QStringLiteral("Uitvoerder"), row.Uitvoerder);
    songs.setValue(QStringLiteral("Zijde"), row.Zijde);
    songs.setValue(QStringLiteral("NR"), row.NR);
    songs.setValue(QStringLiteral("Tijd"), optionalValue(row.Tijd));
    songs.setValue(QStringLiteral("SerieNR"), row.SerieNR);
    try {
        songs.update();
    } catch (...) {
        songs.cancelUpdate();
        throw;
    }
}

bool AddSongUnlessPresent(const ExportRegel &row)
{
    // Without its unique index (3265 here) the insert would not see a song
    // that is there.
    OpenCursor(RsKlanto).setIndex(QStringLiteral("Serie_Zijde_NR"));
    try {
        AddSong(row);
    } catch (const dao::Error &e) {
        // Serie_Zijde_NR is the songs' only unique index.
        if (e.number() == dao::err::Duplicate)
            return false;
        // Any other database failure, and any error that is not a dao::Error, goes to the caller
        // unchanged.
        throw;
    }
    return true;
}
