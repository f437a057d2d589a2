#include "exchange/install_exchange.h"

#include "exchange/catalogue_import.h"
#include "exchange/export_selection.h"
#include "exchange/frm_import.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"

#include <QAction>

void InstallExchange(FRMKlanto &window)
{
    // What imports of a program that was killed left in the temporary folder.
    RemoveAbandonedSourceCopies();
    FRMKlanto *w = &window;
    QObject::connect(window.Import, &QAction::triggered, w, [w] {
        platform::guarded(
            [w] {
                // An import leaves every edit mode: a pending edit is saved
                // first, and one its save refuses keeps the import from starting.
                if (!SavePendingEdits())
                    return;
                FRMImport chooser(w);
                chooser.exec();
            },
            QStringLiteral("FRMKlanto.Import_Click"));
    });
    for (int index : {0, 1})
        QObject::connect(window.Export[size_t(index)], &QAction::triggered, w, [index] {
            platform::guarded([index] { ExportSelection(index); }, QStringLiteral("FRMKlanto.Export_Click"));
        });
    QObject::connect(window.Export2, &QAction::triggered, w, [] {
        platform::guarded([] { ExportSelection(1); }, QStringLiteral("FRMKlanto.Export2_Click"));
    });
}
