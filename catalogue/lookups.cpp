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
    return seekEqual(RsPlaatsen, "PlaatsNR", plaatsNr) ? TrimBlanks(text(RsPlaatsen, "PlaatsText"))
                                                        : QStringLiteral("?");
}

QString GetTypeText(double typeNr)
{
    return seekEqual(RsTypes, "TypeNR", typeNr) ? TrimBlanks(text(RsTypes, "TypeText")) : QStringLiteral("?");
}

qint32 GetPlaatsNr(const QString &plaatsText)
{
    return seekEqual(RsPlaatsen, "PlaatsText", plaatsText) ? RsPlaatsen.value(QStringLiteral("PlaatsNR")).toInt()
                                                           : -1;
}

QString GetTypeNr(const QString &typeText)
{
    return seekEqual(RsTypes, "TypeText", typeText) ? QString::number(RsTypes.value(QStringLiteral("TypeNR")).toInt())
                                                    : QStringLiteral("?");
}
