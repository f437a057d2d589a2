#include "main_window/first_display.h"

#include "catalogue/performers.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"

#include <QDate>
#include <QTimeEdit>

void LoadCatalogueView(FRMKlanto &w)
{
    w.DTPKoopDatum->setMaximumDate(QDate::currentDate());
    w.dtpTijd->setTimeRange(QTime(0, 0, 0), QTime(1, 59, 59));
    w.SetUpLists();
    // An edit still marked pending belongs to the catalogue shown before,
    // whose switch saved what it could: filling this one's lists must not
    // store it here.
    LiedPending = CdInfoPending = SoortPending = PlaatsPending = false;
    w.ShowFirstCarrier();
    w.ApplyTaalTeksten();
    w.RefreshLists();
    w.EscapeKey();
    w.ResetEditors();
    VulLegeUitvoerdersIn();
    w.Tab_Click(99);
    w.InitialSorts();
}
