/*
 * Connects the main window's print actions to handlers that run each print command inside
 * platform::guarded, named after the handler, on the program's page printer. DrukCassette and
 * DrukCD print the sleeves of the current carrier CurSerieNR, WaarTeVinden prints the other
 * carriers of the selected songs in the window's Plaat list, and DrukTab prints the current page.
 */
#include "printing/install_printing.h"

#include "catalogue/catalogue_state.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/print/page_printer.h"
#include "platform/ui/message_service.h"
#include "printing/covers.h"
#include "printing/other_carriers.h"
#include "printing/page_sheet.h"

#include <QAction>

void DrukTab_Click(FRMKlanto &w, int index)
{
    platform::guarded([&] { printing::DrukTab(w, index, platform::print::pagePrinter()); },
                      QStringLiteral("DrukTab_Click"));
}

void DrukCassette_Click(FRMKlanto &)
{
    platform::guarded([&] { printing::DrukHoes(platform::print::pagePrinter(), CurSerieNR, printing::CassetteSleeve()); },
                      QStringLiteral("DrukCassette_Click"));
}

void DrukCD_Click(FRMKlanto &)
{
    platform::guarded([&] { printing::DrukHoes(platform::print::pagePrinter(), CurSerieNR, printing::CdSleeve()); },
                      QStringLiteral("DrukCD_Click"));
}

void DrukKies_Click(FRMKlanto &w)
{
    platform::guarded([&] { printing::DrukKies(w); }, QStringLiteral("DrukKies_Click"));
}

void WaarTeVinden_Click(FRMKlanto &w)
{
    platform::guarded([&] { printing::WaarTeVinden(platform::print::pagePrinter(), *w.Plaat, CurSerieNR); },
                      QStringLiteral("WaarTeVinden_Click"));
}

void InstallPrinting(FRMKlanto &w)
{
    // The window is the connections' context object, so Qt drops them when the window is destroyed
    // and the captured pointer is never used after that.
    FRMKlanto *window = &w;
    // Each DrukTab action passes its own index; on the titles page, index 0 prints only the
    // selected carriers and index 1 prints all of them.
    for (int i = 0; i < 2; ++i)
        QObject::connect(w.DrukTab[i], &QAction::triggered, window, [window, i] { DrukTab_Click(*window, i); });
    QObject::connect(w.DrukCassette, &QAction::triggered, window, [window] { DrukCassette_Click(*window); });
    QObject::connect(w.DrukCD, &QAction::triggered, window, [window] { DrukCD_Click(*window); });
    QObject::connect(w.DrukKies, &QAction::triggered, window, [window] { DrukKies_Click(*window); });
    QObject::connect(w.WaarTeVinden, &QAction::triggered, window, [window] { WaarTeVinden_Click(*window); });
}
