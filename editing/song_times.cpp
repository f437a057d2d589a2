#include "editing/song_times.h"

#include "catalogue/catalogue_state.h"
#include "editing/song_editor.h"
#include "editing/song_stepping.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QGuiApplication>
#include <QLineEdit>

int FillMissingSongTimes()
{
    dao::Database &db = OpenCatalogusDB();
    dao::Recordset missing = db.openRecordset(
        QStringLiteral("SELECT rowid, \"Lied\", \"Uitvoerder\" FROM \"Klanto\" WHERE \"Tijd\" IS NULL OR \"Tijd\" <= 0"));
    int filled = 0;
    while (!missing.eof()) {
        const QVariant performer = missing.value(2);
        // Table order, so that the same time is taken on every run.
        dao::Recordset known = db.openRecordset(
            QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = ? AND \"Uitvoerder\" = ? AND \"Tijd\" > 0"
                           " ORDER BY rowid LIMIT 1"),
            {missing.value(1), performer.isNull() ? QString(QLatin1String("")) : performer.toString()});
        if (!known.eof()) {
            db.execute(QStringLiteral("UPDATE \"Klanto\" SET \"Tijd\" = ? WHERE rowid = ?"),
                       {known.value(0), missing.value(0)});
            ++filled;
        }
        missing.moveNext();
    }
    return filled;
}

void VulTijdenIn_Click(FRMKlanto &w)
{
    // The songs filled in may be one an editor holds: a pending edit is
    // saved first (one its save refuses keeps the command from running), so
    // that no save afterwards writes over what was filled in.
    if (!SavePendingEdits())
        return;
    w.EndAddModeWithoutEditor();
    const bool songShown = !AddMode(w) && !w.T1[0]->isHidden();
    struct Hourglass {
        Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    } busy;
    const int filled = FillMissingSongTimes();
    platform::MsgBox(QString::number(filled) + QLatin1Char(' ') + GetTaalTekst({112}), platform::vbOKOnly);
    w.VulTitelLijst();
    // The song the editor shows is shown as it is stored now: its time, and
    // what the next save compares against.
    if (filled > 0 && songShown && !w.T1[0]->isHidden() && !LiedPending)
        BrowseLied(w, 0);
}
