/*
 * A song editor fixture: Window fills a fresh catalogue with one type, one place and the given
 * carriers, installs song editing and shows it. Its destructor resets the global hooks and pending
 * flags and closes the catalogue, so the next test starts clean. The free functions read the songs
 * table back in key order.
 */
#include "tests/editing/support_song_fixture.h"

#include "catalogue/catalogue_state.h"
#include "editing/song_editing_install.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/db/dao_types.h"

#include <QtMath>

namespace songfix {

Window::Window(const QList<mwfix::Carrier> &carriers, const QString &name)
{
    w_ = std::make_unique<FRMKlanto>();
    InstallSongEditing(*w_);
    c_ = std::make_unique<mwfix::Catalogue>(name);
    c_->type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
    for (const mwfix::Carrier &c : carriers)
        c_->carrier(c);
    mwfix::show(*w_, *c_);
}

Window::~Window()
{
    // Hooks and pending flags are globals that outlive the window, so they are cleared before the
    // catalogue closes.
    editingHooks() = {};
    LiedPending = CdInfoPending = SoortPending = PlaatsPending = false;
    CloseCatalogus();
    w_.reset();
    c_.reset();
}

void Window::showCarrier(const QString &serie)
{
    // VulPlaatLijst is called with the global, so the global already names the carrier when the
    // list is filled.
    CurSerieNR = serie;
    w_->VulPlaatLijst(CurSerieNR);
}

QList<Row> songs()
{
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"SerieNR\", \"Zijde\", \"NR\", \"Lied\", \"Uitvoerder\", \"Tijd\" FROM \"Klanto\""
                       " ORDER BY \"SerieNR\", \"Zijde\", \"NR\""));
    QList<Row> rows;
    while (!rs.eof()) {
        rows.append({rs.value(0).toString(), rs.value(1).toInt(), rs.value(2).toInt(), rs.value(3).toString(),
                     rs.value(4), rs.value(5)});
        rs.moveNext();
    }
    return rows;
}

QStringList songsOf(const QString &serie)
{
    QStringList out;
    for (const Row &r : songs())
        if (r.serie.compare(serie, Qt::CaseInsensitive) == 0)
            out << QStringLiteral("%1-%2 %3 / %4").arg(r.zijde).arg(r.nr).arg(r.lied, r.uitvoerder.toString());
    return out;
}

int seconds(const QVariant &tijd)
{
    if (tijd.isNull())
        return -1;
    // The stored time is a fraction of a day, rounded to whole seconds: 0.125 gives 10800.
    return qRound(tijd.toDouble() * 86400.0);
}

} // namespace songfix
