#include "shared/data_folder.h"

#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/taal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// Reports a folder that cannot be entered and ends the program. Before the
// language file is open no text can be looked up, so the end is silent.
[[noreturn]] void failFolder(const QString &folder, DataFolderFlavour flavour)
{
    // Before any text can be looked up, the folder is at least named on stderr.
    std::fprintf(stderr, "%s: cannot enter the folder %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(folder));
    if (flavour == DataFolderFlavour::Platorix && textSource()) {
        QString text;
        try {
            text = GetTaalTekst({335});
        } catch (...) {
        }
        platform::MsgBox(text + folder, platform::vbOKOnly, AppTitel);
    }
    platform::endProgram(1);
}

} // namespace

bool IsDataFileFound(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo fi(fileName);
    return fi.exists() && !fi.isDir() && !fi.fileName().startsWith(QLatin1Char('.'));
}

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

void ChangeToDataFolder(const QString &fileName, DataFolderFlavour flavour)
{
    const QString quarn = flavour == DataFolderFlavour::Linvo ? qEnvironmentVariable("QUARN") : QString();
    const QString mdb = qEnvironmentVariable("MDB");

    if (IsDataFileFound(fileName)) {
        const int cut = fileName.lastIndexOf(QLatin1Char('/'));
        if (cut >= 0)
            QDir::setCurrent(fileName.left(cut + 1)); // a failure leaves the folder as it was
        return;
    }
    if (!mdb.isEmpty() && !QDir::setCurrent(mdb))
        failFolder(mdb, flavour);
    if (!IsDataFileFound(fileName)) {
        const QString program = ProgramFolder();
        if (!QDir::setCurrent(program))
            failFolder(program, flavour);
    }
    if (IsDataFileFound(fileName))
        return;
    if (flavour == DataFolderFlavour::Platorix) {
        if (!mdb.isEmpty())
            QDir::setCurrent(mdb);
    } else if (!quarn.isEmpty() && !QDir::setCurrent(quarn)) {
        failFolder(quarn, flavour);
    }
}
