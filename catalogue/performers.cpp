#include "catalogue/performers.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/catalogue_window.h"
#include "catalogue/user_messages.h"
#include "platform/ui/message_service.h"

bool IsMulti(const QString &serie)
{
    dao::Recordset &rs = OpenCursor(RsKlanto);
    rs.setIndex(QStringLiteral("SerieNR"));
    rs.seek(u"=", {serie});
    if (rs.noMatch())
        return false;
    const QString key = serie.toUpper();
    const QString reference = rs.value(QStringLiteral("Uitvoerder")).toString().toUpper();
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.value(QStringLiteral("SerieNR")).toString().toUpper() != key)
            break;
        if (rs.value(QStringLiteral("Uitvoerder")).toString().toUpper() != reference)
            return true;
    }
    return false;
}

void CheckMultiFlags()
{
    dao::Recordset &rs = OpenCursor(RsCdInfo);
    if (rs.recordCount() == 0)
        return;
    const QString multi = QStringLiteral("Multi");
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const bool computed = IsMulti(rs.value(QStringLiteral("SerieNR")).toString());
        if (rs.value(multi).toBool() != computed) {
            rs.edit();
            rs.setValue(multi, computed);
            rs.update();
        }
    }
    if (CatalogueWindow *w = catalogueWindow())
        w->vulTitelLijst();
    catalogue_detail::tellUser({337}, platform::vbInformation, {137});
}

void SetUitvoerderForSerie(const QString &uitvoerder)
{
    OpenCatalogusDB().execute(QStringLiteral(R"(UPDATE "Klanto" SET "Uitvoerder" = ? WHERE "SerieNR" = ?)"),
                              {uitvoerder, CurSerieNR});
}

void VulLegeUitvoerdersIn()
{
    dao::Recordset &rs = OpenCursor(RsKlanto);
    if (rs.recordCount() == 0)
        return;
    rs.setIndex(QStringLiteral("Uitvoerder"));
    const QString field = QStringLiteral("Uitvoerder");
    const QVariant emptyText(QStringLiteral("")); // the empty text, not Null
    // Each fixed song moves away in this index, so search again rather than step on.
    for (rs.seek(u"=", {emptyText}); !rs.noMatch(); rs.seek(u"=", {emptyText})) {
        rs.edit();
        rs.setValue(field, QStringLiteral("??"));
        rs.update();
    }
    rs.moveFirst();
}
