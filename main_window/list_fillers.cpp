// The carriers, songs, types and places lists.

#include "catalogue/catalogue_state.h"
#include "catalogue/lookups.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/list_format.h"
#include "platform/listview/list_view.h"
#include "shared/taal.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

namespace {

const QColor kAllWithoutTime(255, 0, 0);
const QColor kSomeWithoutTime(255, 0, 255);

QString textOf(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

bool flagOf(const QVariant &v) { return !v.isNull() && v.toBool(); }

struct OverrideCursor {
    OverrideCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Rows made before they join the list and added in one insertion, also when
// a fill ends early: what was read by then is shown, as it was row by row.
class PendingRows {
public:
    explicit PendingRows(platform::ListView *list) : list_(list) {}
    ~PendingRows() { list_->addRows(rows_); }
    PendingRows(const PendingRows &) = delete;
    PendingRows &operator=(const PendingRows &) = delete;
    QTreeWidgetItem *add(const QStringList &cells)
    {
        rows_.append(platform::ListView::newRow(cells));
        return rows_.last();
    }

private:
    platform::ListView *list_;
    QList<QTreeWidgetItem *> rows_;
};

// A cell that matches a title: equal to it, or beginning with it followed by
// something other than a letter or digit; case ignored.
bool beginsWithWord(const QString &cell, const QString &word)
{
    if (!cell.startsWith(word, Qt::CaseInsensitive))
        return false;
    return cell.size() == word.size() || !cell.at(word.size()).isLetterOrNumber();
}

// The row of the carriers list that shows the carrier, found as the
// catalogue compares serial numbers; -1 when none.
int carrierRow(const platform::ListView *titels, const QString &serie)
{
    const int row = titels->findRow(serie, 1, platform::ListView::Match::Whole);
    if (row >= 0 || serie.isEmpty() || titels->rowCount() == 0 || !IsCatalogusOpen())
        return row;
    const dao::Database &catalogue = OpenCatalogusDB();
    for (int r = 0; r < titels->rowCount(); ++r)
        if (catalogue.sameText(titels->text(r, 1), serie))
            return r;
    return -1;
}

struct SongFigures {
    qint64 songs = 0;
    qint64 withoutTime = 0; // a time of 0; an empty time does not count
    qint64 sides = 0;
    QVariant tijdsom;
};

// The song figures of every carrier (or of the one named) from one query, by
// the carrier's serial number as stored. Songs belong to a carrier by the
// catalogue's comparison of serial numbers (case aside), which the join
// keeps. A failing query leaves the figures out and the fill goes on.
QHash<QString, SongFigures> SongFiguresPerCarrier(const QString &only = {})
{
    QHash<QString, SongFigures> figures;
    try {
        const QString one = only.isEmpty() ? QString() : QStringLiteral(" WHERE \"SerieNR\" = ?");
        dao::Recordset f = OpenCatalogusDB().openRecordset(
            QStringLiteral("SELECT c.\"SerieNR\", a.A_NR, a.tijdsom, a.Aantal, a.Zijden FROM \"CdInfo\" c"
                           " JOIN (SELECT \"SerieNR\", count(*) AS A_NR, sum(\"Tijd\") AS tijdsom,"
                           " sum(CASE WHEN \"Tijd\" = 0 THEN 1 ELSE 0 END) AS Aantal,"
                           " count(DISTINCT \"Zijde\") AS Zijden FROM \"Klanto\"%1 GROUP BY \"SerieNR\") a"
                           " ON a.\"SerieNR\" = c.\"SerieNR\"")
                .arg(one),
            only.isEmpty() ? QVariantList{} : QVariantList{only});
        figures.reserve(int(f.recordCount()));
        for (; !f.eof(); f.moveNext()) {
            SongFigures &one = figures[textOf(f.value(0))];
            one.songs = f.value(1).toLongLong();
            one.tijdsom = f.value(2);
            one.withoutTime = f.value(3).toLongLong();
            one.sides = f.value(4).toLongLong();
        }
    } catch (const std::exception &) {
        figures.clear();
    }
    return figures;
}

// Columns 9, 11 and 12 of a carrier's row and the total time's colour.
struct FigureCells {
    QString total;
    QString count = QStringLiteral("   0");
    QString sides = QStringLiteral(" 0");
    QColor colour;
};

FigureCells figureCells(const QHash<QString, SongFigures> &songFigures, const QString &serie)
{
    FigureCells shown;
    const auto figures = songFigures.constFind(serie);
    if (figures == songFigures.cend())
        return shown;
    const qint64 songs = figures->songs;
    const qint64 withoutTime = figures->withoutTime;
    if (!figures->tijdsom.isNull())
        shown.total = TijdText(figures->tijdsom.toDouble());
    if (songs > 0) {
        if (withoutTime == songs)
            shown.colour = kAllWithoutTime;
        else if (withoutTime > 0)
            shown.colour = kSomeWithoutTime;
        shown.count = RechtsUitlijnen(QString::number(songs), 4);
        shown.sides = RechtsUitlijnen(QString::number(figures->sides), 2);
    }
    return shown;
}

} // namespace

void FRMKlanto::VulTitelLijst()
{
    Titels->clearRows();
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    if (cd.recordCount() == 0)
        return;
    dao::Recordset &types = OpenCursor(RsTypes);
    types.setIndex(QStringLiteral("TypeNR"));
    const QHash<QString, SongFigures> songFigures = SongFiguresPerCarrier();
    const dao::Database &catalogue = OpenCatalogusDB();
    // Few types and places serve many carriers: each is looked up once per fill.
    QHash<qint64, QString> typeTexts;
    QHash<double, QString> placeTexts;
    PendingRows rows(Titels);

    cd.moveFirst();
    while (!cd.eof()) {
        const QString serie = textOf(cd.value(QStringLiteral("SerieNR")));
        const QString titel = textOf(cd.value(QStringLiteral("Titel")));
        if (!CurSerieNR.isEmpty() && catalogue.sameText(serie, CurSerieNR))
            L[99]->setText(titel);

        QStringList cells{titel, serie};
        QString typeText;
        const QVariant typeNr = cd.value(QStringLiteral("TypeNR"));
        if (!typeNr.isNull()) {
            const auto known = typeTexts.constFind(typeNr.toLongLong());
            if (known != typeTexts.cend()) {
                typeText = *known;
            } else {
                types.seek(u"=", {typeNr});
                if (!types.noMatch())
                    typeText = textOf(types.value(QStringLiteral("TypeText")));
                typeTexts.insert(typeNr.toLongLong(), typeText);
            }
        }
        cells << typeText;
        cells << (flagOf(cd.value(QStringLiteral("Reeks"))) ? QStringLiteral("X") : QString());
        cells << (flagOf(cd.value(QStringLiteral("Multi"))) ? QStringLiteral("X") : QString());
        cells << PrijsCell(cd.value(QStringLiteral("Prijs")));
        const QVariant plaatsNr = cd.value(QStringLiteral("PlaatsNR"));
        QString placeText;
        if (!plaatsNr.isNull() && plaatsNr.toDouble() >= 0) {
            const double nr = plaatsNr.toDouble();
            const auto known = placeTexts.constFind(nr);
            placeText = known != placeTexts.cend() ? *known : placeTexts.insert(nr, GetPlaatsText(nr)).value();
        }
        cells << placeText;
        const QVariant koop = cd.value(QStringLiteral("KoopDatum"));
        cells << DatumCell(koop);

        const FigureCells shown = figureCells(songFigures, serie);
        cells << shown.total << DatumSortKey(koop) << shown.count << shown.sides;
        QTreeWidgetItem *row = rows.add(cells);
        if (shown.colour.isValid())
            row->setForeground(8, shown.colour);
        cd.moveNext();
    }
}

void FRMKlanto::UpdateCarrierFigures(const QString &serie)
{
    const int row = carrierRow(Titels, serie);
    if (row < 0)
        return;
    const QString stored = Titels->text(row, 1);
    const FigureCells shown = figureCells(SongFiguresPerCarrier(stored), stored);
    Titels->setText(row, 8, shown.total);
    Titels->setText(row, 10, shown.count);
    Titels->setText(row, 11, shown.sides);
    Titels->setTextColor(row, 8, shown.colour);
}

bool FRMKlanto::VulPlaatLijst(QString serieNr)
{
    // The refill ends in a reset of the editors: whatever asked for it, a
    // pending edit is saved first, and one its save refuses stays.
    if (!SavePendingBeforeRefill())
        return false;
    Plaat->clearRows();
    dao::Recordset &cd = OpenCursor(RsCdInfo);
    cd.setIndex(QStringLiteral("SerieNR"));
    cd.seek(u"=", {serieNr});
    if (cd.noMatch())
        return true;
    L[99]->setText(textOf(cd.value(QStringLiteral("Titel"))));
    // The carrier shown is the current one even before it has songs, so that
    // songs added next land on it and not on another of the same title.
    const QString carrier = textOf(cd.value(QStringLiteral("SerieNR")));
    const OverrideCursor busy;

    // The songs as a cursor on Serie_Zijde_NR reads them from a seek on the
    // serial number: index order, ties in insertion order.
    dao::Recordset songs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"SerieNR\", \"Lied\", \"Uitvoerder\", \"Zijde\", \"NR\", \"Tijd\" FROM \"Klanto\""
                       " WHERE \"SerieNR\" = ? ORDER BY \"SerieNR\", \"Zijde\", \"NR\", rowid"),
        {serieNr}, dao::RecordsetType::ForwardOnly);
    if (!songs.eof()) {
        CurSerieNR = textOf(songs.value(0));
        PendingRows rows(Plaat);
        // Every row the statement selected is a song of the carrier: the
        // catalogue ties songs to it by its own comparison of serial
        // numbers, whatever their case or spelling.
        const QString blanks(4, QLatin1Char(' '));
        const QChar timeSeparator = TimeSeparator();
        while (!songs.eof()) {
            const QVariant zijde = songs.value(3);
            const QVariant nr = songs.value(4);
            QTreeWidgetItem *row = rows.add(
                {textOf(songs.value(1)), textOf(songs.value(2)),
                 zijde.isNull() ? blanks : RechtsUitlijnen(zijde.toLongLong(), 4),
                 nr.isNull() ? blanks : RechtsUitlijnen(nr.toLongLong(), 4), TijdCell(songs.value(5), timeSeparator)});
            row->setData(0, kPlaatZijdeRole, zijde);
            row->setData(0, kPlaatNrRole, nr);
            songs.moveNext();
        }
    } else {
        CurSerieNR = carrier;
    }
    LiedPending = false;
    ResetEditors();
    return true;
}

void FRMKlanto::SelectLiedInPlaat(const QString &titel)
{
    Plaat->clearSelection();
    if (Plaat->rowCount() == 0 || !IsCatalogusOpen())
        return;
    // The song itself before a longer title that begins with it, titles
    // compared as the catalogue compares them.
    int found = -1;
    const dao::Database &catalogue = OpenCatalogusDB();
    for (int r = 0; r < Plaat->rowCount() && found < 0; ++r)
        if (catalogue.sameText(Plaat->text(r, 0), titel))
            found = r;
    for (int r = 0; r < Plaat->rowCount() && found < 0; ++r)
        if (beginsWithWord(Plaat->text(r, 0), titel))
            found = r;
    if (found < 0)
        return;
    Plaat->ensureRowVisible(found);
    Plaat->setRowSelected(found, true);
    Plaat->setCurrentRow(found);
    Plaat->ensureRowVisible(found);
}

void FRMKlanto::SelectCurrentTitel()
{
    if (CurSerieNR.isEmpty())
        return;
    Titels->setMultiSelect(false);
    // The serial number column only: another carrier's type or place may
    // read like this serial number.
    const int row = carrierRow(Titels, CurSerieNR);
    if (row >= 0) {
        Titels->ensureRowVisible(row);
        Titels->setRowSelected(row, true);
        Titels->setCurrentRow(row);
        Titels->ensureRowVisible(row);
    }
    Titels->setMultiSelect(true);
    if (Titels->isEnabled() && isVisible())
        Titels->setFocus();
    if (row >= 0)
        Titels->ensureRowVisible(row);
}

void FRMKlanto::VulSoorten()
{
    Soorten->clearRows();
    const QSignalBlocker quiet0(Soort[0]);
    const QSignalBlocker quiet1(Soort[1]);
    Soort[0]->clear();
    Soort[1]->clear();
    dao::Recordset &types = OpenCursor(RsTypes);
    types.setIndex(QStringLiteral("TypeText"));
    if (types.recordCount() > 0) {
        types.moveFirst();
        while (!types.eof()) {
            const QString name = textOf(types.value(QStringLiteral("TypeText")));
            const QVariant description = types.value(QStringLiteral("Omschrijving"));
            Soorten->addRow(description.isNull() ? QStringList{name} : QStringList{name, description.toString()});
            Soort[1]->addItem(name);
            // The carrier's choice knows each entry's record: names may read alike.
            Soort[0]->addItem(name, types.value(QStringLiteral("TypeNR")).toLongLong());
            types.moveNext();
        }
    }
    types.setIndex(QStringLiteral("TypeNR"));
}

void FRMKlanto::VulPlaatsen()
{
    Plaatsen->clearRows();
    const QSignalBlocker quiet(Plaats);
    Plaats->clear();
    dao::Recordset &places = OpenCursor(RsPlaatsen);
    places.setIndex(QStringLiteral("PlaatsText"));
    if (places.recordCount() > 0) {
        places.moveFirst();
        while (!places.eof()) {
            const QString name = textOf(places.value(QStringLiteral("PlaatsText")));
            const QVariant description = places.value(QStringLiteral("PlaatsOmschrijving"));
            Plaatsen->addRow(description.isNull() ? QStringList{name} : QStringList{name, description.toString()});
            Plaats->addItem(name, places.value(QStringLiteral("PlaatsNR")).toLongLong());
            places.moveNext();
        }
    }
    places.setIndex(QStringLiteral("PlaatsNR"));
}

void FRMKlanto::RefreshLists()
{
    VulSoorten();
    VulPlaatsen();
    VulTitelLijst();
}
