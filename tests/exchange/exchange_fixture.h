#pragma once
// A main window over fixture catalogues, the export file and the log shown,
// for the tests of export and import.

#include "tests/exchange/locale_pin.h"

#include "catalogue/catalogue.h"
#include "exchange/export_selection.h"
#include "exchange/exchange_row.h"
#include "exchange/imports.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/tabs/page_control.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

namespace exchangetest {

// Every song of the open catalogue with its carrier, type and place, one
// line of the ten text forms each, by serial number, side and number. A
// song without time reads as time 0, as the text import stores it.
inline QStringList catalogueRows()
{
    QStringList lines;
    dao::Recordset rs = OpenCatalogusDB().openRecordset(QStringLiteral(
        "SELECT c.\"SerieNR\" FROM \"CdInfo\" AS c ORDER BY c.\"SerieNR\""));
    while (!rs.eof()) {
        for (ExportRegel r : CarrierSongs(rs.value(0).toString())) {
            if (!r.Tijd)
                r.Tijd = 0.0;
            lines << ExchangeForms().fields(r).join(QLatin1Char('|'));
        }
        rs.moveNext();
    }
    return lines;
}

inline int rowOfSerie(const FRMKlanto &w, const QString &serie)
{
    return w.Titels->findRow(serie, 1, platform::ListView::Match::Whole);
}

inline void selectCarriers(FRMKlanto &w, const QStringList &series)
{
    w.Tab->setCurrentIndex(1);
    w.Titels->clearSelection();
    for (const QString &s : series)
        w.Titels->setRowSelected(rowOfSerie(w, s), true);
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

} // namespace exchangetest
