#include "exchange/selection.h"

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTreeWidgetItem>

namespace {

std::optional<double> optionalValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

ExportPage CurrentExportPage(const FRMKlanto &window)
{
    switch (window.Tab->currentIndex()) {
    case 0:
        return ExportPage::Songs;
    case 1:
        return ExportPage::Carriers;
    default:
        return ExportPage::Other;
    }
}

QList<ExportRegel> CarriersSongs(const QStringList &series)
{
    QList<ExportRegel> rows;
    if (series.isEmpty())
        return rows;
    // All carriers in one query: the serial numbers ride in as one array,
    // whose position keeps each carrier's songs where its list row stands.
    // The array leads the join, so each carrier is found through its index
    // and not looked for in the array; the comparison is the carrier
    // column's, as with a serial number passed on its own.
    QJsonArray wanted;
    for (const QString &serie : series)
        wanted.append(serie);
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT k.\"Lied\", k.\"Uitvoerder\", k.\"Zijde\", k.\"NR\", c.\"Titel\", c.\"SerieNR\","
                       " k.\"Tijd\", t.\"TypeText\", p.\"PlaatsText\", c.\"KoopDatum\""
                       " FROM json_each(?) AS s"
                       " CROSS JOIN \"CdInfo\" AS c"
                       " CROSS JOIN \"Klanto\" AS k"
                       " INNER JOIN \"Types\" AS t ON t.\"TypeNR\" = c.\"TypeNR\""
                       " INNER JOIN \"Plaatsen\" AS p ON p.\"PlaatsNR\" = c.\"PlaatsNR\""
                       " WHERE c.\"SerieNR\" = s.value AND c.\"SerieNR\" = k.\"SerieNR\""
                       " ORDER BY s.key, k.\"Zijde\", k.\"NR\", k.rowid"),
        {QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact))});
    rows.reserve(int(rs.recordCount()));
    while (!rs.eof()) {
        ExportRegel r;
        r.Lied = textOf(rs.value(0));
        r.Uitvoerder = textOf(rs.value(1));
        r.Zijde = rs.value(2).toInt();
        r.NR = rs.value(3).toInt();
        r.Titel = textOf(rs.value(4));
        r.SerieNR = textOf(rs.value(5));
        r.Tijd = optionalValue(rs.value(6));
        r.TypeText = textOf(rs.value(7));
        r.PlaatsText = textOf(rs.value(8));
        r.KoopDatum = optionalValue(rs.value(9));
        rows << r;
        rs.moveNext();
    }
    return rows;
}

QList<ExportRegel> CarrierSongs(const QString &serie) { return CarriersSongs({serie}); }

QList<ExportRegel> GatherSelection(const FRMKlanto &window)
{
    QList<ExportRegel> rows;
    switch (CurrentExportPage(window)) {
    case ExportPage::Songs: {
        // The carrier's own row of the carriers list gives type, place and date.
        QString typeText, plaatsText, datum;
        const int carrierRow = CurSerieNR.isEmpty()
                                   ? -1
                                   : window.Titels->findRow(CurSerieNR, 1, platform::ListView::Match::Whole);
        if (carrierRow >= 0) {
            typeText = window.Titels->text(carrierRow, 2).trimmed();
            plaatsText = window.Titels->text(carrierRow, 6).trimmed();
            datum = window.Titels->text(carrierRow, 7).trimmed();
        }
        const platform::ListView *plaat = window.Plaat;
        for (int r = 0; r < plaat->rowCount(); ++r) {
            if (!plaat->isRowSelected(r))
                continue;
            ExportRegel row;
            row.Lied = plaat->text(r, 0);
            row.Uitvoerder = plaat->text(r, 1);
            // The cells show side and number cut short; the stored values ride
            // along as item data.
            const QTreeWidgetItem *item = plaat->rowItem(r);
            const QVariant zijde = item ? item->data(0, kPlaatZijdeRole) : QVariant();
            const QVariant nr = item ? item->data(0, kPlaatNrRole) : QVariant();
            row.Zijde = zijde.isValid() ? zijde.toInt() : int(NumericValue(plaat->text(r, 2)));
            row.NR = nr.isValid() ? nr.toInt() : int(NumericValue(plaat->text(r, 3)));
            row.Titel = window.L[99]->text();
            row.SerieNR = CurSerieNR;
            row.Tijd = ParseTijd(plaat->text(r, 4));
            row.TypeText = typeText;
            row.PlaatsText = plaatsText;
            row.KoopDatum = ParseDatum(datum);
            rows << row;
        }
        break;
    }
    case ExportPage::Carriers: {
        const platform::ListView *titels = window.Titels;
        QStringList series;
        for (int r = 0; r < titels->rowCount(); ++r)
            if (titels->isRowSelected(r))
                series << titels->text(r, 1);
        rows = CarriersSongs(series);
        break;
    }
    case ExportPage::Other:
        break;
    }
    return rows;
}
