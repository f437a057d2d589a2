// Grabs the import file chooser and the import log viewer to PNG files for
// a person to look at.
// Usage: grab_exchange_windows OUTPUT_FOLDER

#include "tests/exchange/exchange_fixture.h"

#include "exchange/frm_import.h"
#include "exchange/frm_log.h"
#include "exchange/import_log.h"

using namespace exchangetest;

int main(int argc, char **argv)
{
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    // The output folder is the first argument, or the current folder when none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    mwfix::openLanguageFile();
    testsupport::ScriptedAnswerer answers;
    FRMKlanto w;
    mwfix::Catalogue cat(QStringLiteral("grab"));
    mwfix::show(w, cat);
    const QString folder = testsupport::environment().newFolder(QStringLiteral("grab"));
    // Three empty files, one of each extension named, in the folder made current before the
    // chooser is built.
    for (const char *name : {"Lijst.csv", "Oud.klt", "Boek.xlsx"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "");
    QDir::setCurrent(folder);

    FRMImport chooser;
    chooser.show();
    // Processing events for 50 ms lets the window lay itself out and paint before it is grabbed.
    QTest::qWait(50);
    bool saved = chooser.grab().save(out + QStringLiteral("/chooser.png"));
    {
        // The block ends the log's life before the viewer is built on Log.log in the same folder.
        ImportLog log(folder);
        log.add(CarrierPresentEntry(QStringLiteral("CD-001"), QStringLiteral("Abbey Road")));
        log.add(CsvSongPresentEntry({"Come Together", "The Beatles", "1", "1", "Abbey Road", "CD-001"}));
        log.add(CheckEntry(5, 10));
    }
    FRMLog viewer(folder + QStringLiteral("/Log.log"), {});
    viewer.resize(900, 400);
    viewer.show();
    QTest::qWait(50);
    // The result stays true only when both pictures were saved; the exit code is 1 otherwise.
    saved = viewer.grab().save(out + QStringLiteral("/log.png")) && saved;
    CloseCatalogus();
    return saved ? 0 : 1;
}
