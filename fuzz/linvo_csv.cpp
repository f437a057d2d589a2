// The language editor's CSV import reading a file of any bytes into a language file.

#include "fuzz/fuzz_support.h"
#include "linvo/linvo_module.h"

#include <QDir>
#include <QFile>

using namespace LinvoModule;

namespace {

// An empty language file made once; each input works on a copy, so no import sees an earlier
// input's rows. The path is absolute because the current folder changes.
const QString &pristine()
{
    static const QString path = [] {
        const QString folder = QDir::tempPath() + QStringLiteral("/linvo-pristine");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
        CreateLinvoDatabase();
        return folder + QLatin1Char('/') + QLatin1String(kLanguageFileName);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const fuzzsupport::KeepCurrentFolder keep;
    const QString base = pristine();
    const QString folder = fuzzsupport::freshFolder();
    QDir::setCurrent(folder);
    // freshFolder() has just emptied the folder, so the copy is not stopped by an existing file.
    QFile::copy(base, QLatin1String(kLanguageFileName));
    fuzzsupport::writeFile(QLatin1String(kCsvFileName), data, size);
    try {
        // The module's LinvoDB and RsLinvo are opened on the copy, with the VolgNR index, before
        // the import and overview run.
        LinvoDB = dao::Workspace::defaultWorkspace().openDatabase(QLatin1String(kLanguageFileName));
        RsLinvo = LinvoDB.openTable(QStringLiteral("Linvo"));
        RsLinvo.setIndex(QStringLiteral("VolgNR"));
        ImportLinvoCsv(QLatin1String(kCsvFileName));
        OverviewRows();
    } catch (const dao::Error &) {
    }
    // Closed whether or not a dao::Error was caught, so no handle is held into the next input.
    RsLinvo.close();
    LinvoDB.close();
    return 0;
}
