#pragma once
// Runs of the program inside a test process: a fake program folder holding
// the language file, a fresh data folder (MDB), a fresh settings store,
// scripted answers to the message boxes and to the file dialog, and a
// program end that the test can catch.

#include "catalogue/catalogue.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/klanto_start_window.h"
#include "platform/ui/program_end.h"
#include "shared/net_connect.h"
#include "shared/regkeys.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQueue>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace startfix {

// What the program-end handler throws; no std::exception, so no handler of
// the program swallows it.
struct Ended {
    int code;
};

inline const QString kKey = QStringLiteral("Software\\Quarn\\klanto");

inline QString reg(const QString &name, const QString &key = kKey)
{
    return GetRegValue(HKEY_LOCAL_MACHINE, key, name);
}

inline void setReg(const QString &name, const QString &value, const QString &key = kKey)
{
    SetRegValue(HKEY_LOCAL_MACHINE, key, name, value);
}

// Once per test process: program end caught, no internet, no quitting when
// a test closes the window.
inline void initProcess()
{
    platform::setProgramEndHandler([](int code) { throw Ended{code}; });
    setConnectionStateReader([] { return std::uint32_t(0); });
    QApplication::setQuitOnLastWindowClosed(false);
}

// Before every test: the settings store emptied, nothing open, no pending edits.
inline void freshState()
{
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quarn")).removeRecursively();
    CloseCatalogus();
    CatalogusFile.clear();
    CatalogusPath.clear();
    RepairOnly = false;
    ResetCurKeys();
    LiedPending = CdInfoPending = SoortPending = PlaatsPending = false;
    editingHooks() = EditingHooks{};
    TaalNr = 0;
}

inline void copyLanguageFile(const QString &folder)
{
    const QString source = qEnvironmentVariable("PLATORIX_BIN_DIR") + QStringLiteral("/Linvo.lnv");
    const QString target = folder + QStringLiteral("/Linvo.lnv");
    if (!QFile::exists(target) && !QFile::copy(source, target))
        qFatal("no language file at %s", qPrintable(source));
}

// A folder that plays the program's folder: it holds the language file.
inline QString fakeProgramFolder()
{
    const QString folder = testsupport::environment().newFolder(QStringLiteral("program"));
    copyLanguageFile(folder);
    return folder;
}

inline ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// One run of the program: a window and its start-up, the current folder
// the program folder, MDB the data folder. The test's executable has no
// language file beside it, so the data folder holds one as well: a reload,
// started in a catalogue's folder, finds it there.
class Program {
public:
    Program(const QString &commandLine, const QString &programFolder, const QString &dataFolder,
            const QString &startFolder = {})
    {
        copyLanguageFile(dataFolder);
        qputenv("MDB", QFile::encodeName(dataFolder));
        QDir::setCurrent(programFolder);
        window_ = std::make_unique<FRMKlanto>();
        start_ = InstallStartUp(*window_, commandLine, startFolder.isEmpty() ? programFolder : startFolder);
        start_->setFileChooser([this](CatalogueDialog kind) {
            dialogs.append(kind);
            return files.isEmpty() ? std::optional<QString>() : files.dequeue();
        });
    }

    ~Program()
    {
        // A run that ended the program left its window; the next run is another process.
        CloseCatalogus();
    }

    // The first load; the exit code when the program ended, else nullopt.
    std::optional<int> run()
    {
        try {
            start_->start().firstLoad();
        } catch (const Ended &e) {
            return e.code;
        }
        return std::nullopt;
    }

    FRMKlanto &window() { return *window_; }
    KlantoStart &start() { return start_->start(); }
    KlantoStartWindow &adapter() { return *start_; }

    // Answers of the file dialog, in turn; none left means cancelled.
    QQueue<std::optional<QString>> files;
    QList<CatalogueDialog> dialogs;

private:
    std::unique_ptr<FRMKlanto> window_;
    KlantoStartWindow *start_ = nullptr;
};

} // namespace startfix
