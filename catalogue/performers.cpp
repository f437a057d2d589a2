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
    // The carrier's songs and one performer as the catalogue tells them:
    // its collation also takes other spellings of a text for the same
    // (an accent composed or not, a ligature, full width, a soft hyphen).
    const dao::Database &catalogue = OpenCatalogusDB();
    const QString serieField = QStringLiteral("SerieNR");
    const QString uitvoerderField = QStringLiteral("Uitvoerder");
    const QString reference = rs.value(uitvoerderField).toString();
    for (; !rs.eof(); rs.moveNext()) {
        if (!catalogue.sameText(rs.value(serieField).toString(), serie))
            break;
        if (!catalogue.sameText(rs.value(uitvoerderField).toString(), reference))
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
