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

namespace {

// Carriers per query when streaming: few queries, and each query's sorting
// of its rows stays small.
constexpr qsizetype kCarrierBatch = 1000;

// Returns false when take stopped the reading.
bool readCarriersSongs(const QStringList &series, const ExportRowTaker &take)
{
    if (series.isEmpty())
        return true;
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
        {QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact))},
        // Each row is handed on as it is read, never held: the takers write it
        // out and wait for nobody, so the read ends with the batch.
        dao::RecordsetType::ForwardOnly);
    ExportRegel r;
    while (!rs.eof()) {
        r.Lied = textOf(rs.value(0));
        r.Uitvoerder = textOf(rs.value(1));
        r.Zijde = rs.value(2).toInt();
        r.NR = rs.value(3).toInt();
        // The carrier's texts repeat on each of its songs: keep one copy.
        const QString titel = textOf(rs.value(4));
        const QString serie = textOf(rs.value(5));
        if (serie != r.SerieNR || titel != r.Titel) {
            r.Titel = titel;
            r.SerieNR = serie;
        }
        r.Tijd = optionalValue(rs.value(6));
        const QString typeText = textOf(rs.value(7));
        if (typeText != r.TypeText)
            r.TypeText = typeText;
        const QString plaatsText = textOf(rs.value(8));
        if (plaatsText != r.PlaatsText)
            r.PlaatsText = plaatsText;
        r.KoopDatum = optionalValue(rs.value(9));
        if (!take(r))
            return false;
        rs.moveNext();
    }
    return true;
}

} // namespace

void ForEachCarrierSong(const QStringList &series, const ExportRowTaker &take)
{
    for (qsizetype from = 0; from < series.size(); from += kCarrierBatch)
        if (!readCarriersSongs(series.mid(from, kCarrierBatch), take))
            return;
}

QList<ExportRegel> CarriersSongs(const QStringList &series)
{
    QList<ExportRegel> rows;
    readCarriersSongs(series, [&](const ExportRegel &r) {
        rows << r;
        return true;
    });
    return rows;
}

QList<ExportRegel> CarrierSongs(const QString &serie) { return CarriersSongs({serie}); }

QList<ExportRegel> GatherSelection(const FRMKlanto &window)
{
    QList<ExportRegel> rows;
    ForEachSelectedRow(window, [&](const ExportRegel &r) {
        rows << r;
        return true;
    });
    return rows;
}

void ForEachSelectedRow(const FRMKlanto &window, const ExportRowTaker &take)
{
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
            if (!take(row))
                return;
        }
        break;
    }
    case ExportPage::Carriers: {
        const platform::ListView *titels = window.Titels;
        QStringList series;
        for (int r = 0; r < titels->rowCount(); ++r)
            if (titels->isRowSelected(r))
                series << titels->text(r, 1);
        ForEachCarrierSong(series, take);
        break;
    }
    case ExportPage::Other:
        break;
    }
}
