#include "catalogue/lookups.h"

#include "catalogue/catalogue_state.h"
#include "shared/text_util.h"

namespace {

// Positions the cursor on the first row whose key equals the value; false when none.
bool seekEqual(dao::Recordset &cursor, const char *index, const QVariant &key)
{
    dao::Recordset &rs = OpenCursor(cursor);
    rs.setIndex(QString::fromLatin1(index));
    rs.seek(u"=", {key});
    return !rs.noMatch();
}

QString text(const dao::Recordset &rs, const char *field)
{
    return rs.value(QString::fromLatin1(field)).toString();
}

} // namespace

QString NameShown(const QString &stored)
{
    const QString trimmed = TrimBlanks(stored);
    return trimmed.isEmpty() ? stored : trimmed;
}

bool SameName(const dao::Database &db, const QString &a, const QString &b)
{
    return db.sameText(NameShown(a), NameShown(b));
}

bool SeekName(dao::Recordset &cursor, const dao::Database &db, const QString &nameField, const QString &name)
{
    dao::Recordset &rs = cursor;
    rs.setIndex(nameField);
    rs.seek(u"=", {name});
    if (!rs.noMatch())
        return true;
    // Asked for with outer blanks: the row stored as the name shows, before
    // another stored with blanks of its own that merely sorts first.
    const QString shown = NameShown(name);
    if (shown != name) {
        rs.seek(u"=", {shown});
        if (!rs.noMatch())
            return true;
    }
    // Found under the form a box shows it in, when stored with outer blanks
    // or asked for with them. The tables are short: read through once.
    if (rs.recordCount() > 0)
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            if (SameName(db, rs.value(nameField).toString(), name))
                return true;
    return false;
}

QString GetTitelBySerie(const QString &serie)
{
    return seekEqual(RsCdInfo, "SerieNR", serie) ? text(RsCdInfo, "Titel") : QString();
}

QString GetTypeTextBySerie(const QString &serie)
{
    if (!seekEqual(RsCdInfo, "SerieNR", serie))
        return QString();
    return GetTypeText(RsCdInfo.value(QStringLiteral("TypeNR")).toDouble());
}

QString GetSerieByTitel(const QString &titel)
{
    return seekEqual(RsCdInfo, "Titel", titel) ? text(RsCdInfo, "SerieNR") : QString();
}

QString GetPlaatsText(double plaatsNr)
{
    return seekEqual(RsPlaatsen, "PlaatsNR", plaatsNr) ? NameShown(text(RsPlaatsen, "PlaatsText"))
                                                        : QStringLiteral("?");
}

QString GetTypeText(double typeNr)
{
    return seekEqual(RsTypes, "TypeNR", typeNr) ? NameShown(text(RsTypes, "TypeText")) : QStringLiteral("?");
}

qint32 GetPlaatsNr(const QString &plaatsText)
{
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    return SeekName(places, OpenCatalogusDB(), QStringLiteral("PlaatsText"), plaatsText)
               ? places.value(QStringLiteral("PlaatsNR")).toInt()
               : -1;
}

QString GetTypeNr(const QString &typeText)
{
    dao::Recordset &types = OpenCursor(RsTypes);
    return SeekName(types, OpenCatalogusDB(), QStringLiteral("TypeText"), typeText)
               ? QString::number(types.value(QStringLiteral("TypeNR")).toInt())
               : QStringLiteral("?");
}
