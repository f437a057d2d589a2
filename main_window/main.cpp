// Until the program's own start-up exists: opens the language file and the
// catalogue named on the command line (else "Klanto.klt" in the data folder,
// made when missing) and shows it.

#include "catalogue/catalogue.h"
#include "main_window/first_display.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "platform/ui/safe_application.h"
#include "shared/data_folder.h"
#include "shared/taal.h"
#include "shared/taal_file.h"

#include <QFileInfo>

int main(int argc, char **argv)
{
    platform::SafeApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Platorix"));

    QString file = QStringLiteral("Klanto.klt");
    if (argc > 1)
        file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    OpenTaalFile();
    FRMKlanto window;
    bool opened = false;
    platform::guarded([&] {
        CatalogusFile = file;
        ChangeToDataFolder(CatalogusFile);
        if (!IsDataFileFound(CatalogusFile))
            CreateCatalogus(CatalogusFile);
        opened = OpenCatalogus();
    });
    if (!opened)
        return 1;
    platform::guarded([&] {
        LoadTaalMenu(window);
        InitTaal(window);
        window.setTaalMenuChecked(TaalNr, true);
        if (TaalNr > 9 || GetTaalTekst({0}).isEmpty())
            TaalNr = 0;
        LoadCatalogueView(window);
    });
    window.show();
    return app.exec();
}
