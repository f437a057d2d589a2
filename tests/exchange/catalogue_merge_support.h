#pragma once
// Helpers of the merge tests between catalogues: reading a file's rows,
// its bytes, and choosing rows in the main window.

#include "main_window/frm_klanto.h"
#include "platform/db/dao.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace mergetest {

// The rows of one query on a catalogue file, each as "a|b|c"; Null as "-".
inline QStringList rowsOf(const QString &path, const QString &sql, const QVariantList &params = {})
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly);
    dao::Recordset rs = db.openRecordset(sql, params);
    QStringList rows;
    while (!rs.eof()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const QVariant v = rs.value(i);
            cells << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
        rs.moveNext();
    }
    db.close();
    return rows;
}

inline QStringList placesOf(const QString &path)
{
    return rowsOf(path, QStringLiteral("SELECT \"PlaatsNR\", \"PlaatsText\", \"PlaatsOmschrijving\" FROM \"Plaatsen\""
                                       " ORDER BY \"PlaatsNR\""));
}

inline QStringList typesOf(const QString &path)
{
    return rowsOf(path, QStringLiteral("SELECT \"TypeNR\", \"TypeText\", \"Omschrijving\" FROM \"Types\" ORDER BY \"TypeNR\""));
}

// Serial, title, type number, place number, by serial.
inline QStringList carriersOf(const QString &path)
{
    return rowsOf(path, QStringLiteral("SELECT \"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\" FROM \"CdInfo\""
                                       " ORDER BY \"SerieNR\""));
}

inline int songCount(const QString &path, const QString &serie = {})
{
    const QStringList r = serie.isEmpty()
                              ? rowsOf(path, QStringLiteral("SELECT COUNT(*) FROM \"Klanto\""))
                              : rowsOf(path, QStringLiteral("SELECT COUNT(*) FROM \"Klanto\" WHERE \"SerieNR\" = ?"), {serie});
    return r.value(0).toInt();
}

inline QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The carriers page with exactly these carriers selected.
inline void selectCarriers(FRMKlanto &w, const QStringList &series)
{
    w.Tab->setCurrentPage(1);
    for (int r = 0; r < w.Titels->rowCount(); ++r)
        w.Titels->setRowSelected(r, series.contains(w.Titels->text(r, 1)));
}

// The songs page of that carrier with the songs of these titles selected
// (all when empty).
inline void selectSongs(FRMKlanto &w, const QString &serie, const QStringList &titles = {})
{
    w.Tab->setCurrentPage(1);
    for (int r = 0; r < w.Titels->rowCount(); ++r)
        w.Titels->setRowSelected(r, w.Titels->text(r, 1) == serie);
    w.VulPlaatLijst(serie);
    w.Tab->setCurrentPage(0);
    for (int r = 0; r < w.Plaat->rowCount(); ++r)
        w.Plaat->setRowSelected(r, titles.isEmpty() || titles.contains(w.Plaat->text(r, 0)));
}

} // namespace mergetest
