#include "main_window/start_up.h"

#include "catalogue/catalogue.h"
#include "main_window/desktop_shortcut.h"
#include "main_window/edit_modes.h"
#include "main_window/file_association.h"
#include "main_window/layout_store.h"
#include "main_window/recent_files.h"
#include "main_window/version_check.h"
#include "main_window/command_line.h"
#include "platform/files/user_file.h"
#include "platform/ui/message_service.h"
#include "platform/ui/program_end.h"
#include "shared/data_folder.h"
#include "shared/regkeys.h"
#include "shared/taal.h"
#include "shared/taal_file.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <sys/stat.h>

namespace {

const QString kKey = QStringLiteral("Software\\Quarn\\klanto");
const QString kDefaultCatalogue = QStringLiteral("Klanto.klt");

// The opening of the catalogue failed and said so itself.
struct LoadAborted : std::exception {
    const char *what() const noexcept override { return "the catalogue did not open"; }
};

template <typename F>
void ignoringFailure(F step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

QString t(std::initializer_list<int> numbers) { return GetTaalTekst(numbers); }

bool ownerMayWrite(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR);
}

void makeOwnerWritable(const QString &path)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
        ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR);
}

// The same file however it is spelled: relative or absolute, through links,
// or in another case on a file system that ignores case.
bool sameFile(const QString &a, const QString &b)
{
    if (QFileInfo::exists(a) && QFileInfo::exists(b))
        return dao::Workspace::isSameFile(a, b); // the identity the catalogue's locks go by
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool hasLanguageFile(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &f : files)
        if (f.compare(QLatin1String("Linvo.lnv"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether opening the language file can succeed without ending the
// program: the data-folder rule looks in the current folder, in MDB (which
// must then be enterable) and in the program's folder.
bool languageFileReachable()
{
    if (hasLanguageFile(QDir::currentPath()))
        return true;
    const QString mdb = qEnvironmentVariable("MDB");
    if (!mdb.isEmpty() && !QFileInfo(mdb).isDir())
        return false;
    return hasLanguageFile(mdb) || hasLanguageFile(ProgramFolder());
}

} // namespace

QString AbsoluteIfFolderPart(const QString &name, const QString &folder)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || !name.contains(QLatin1Char('/')))
        return name;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

bool CatalogueFileExists(const QString &name) { return !name.isEmpty() && QFileInfo(name).isFile(); }

KlantoStart::KlantoStart(StartWindow &window, QString commandLine, QString startFolder)
    : window_(window), commandLine_(std::move(commandLine)), startFolder_(std::move(startFolder))
{
}

void KlantoStart::firstLoad() { reload(Reload::ReportAndEnd); }

void KlantoStart::reload(Reload how)
{
    ++loading_;
    struct Done {
        KlantoStart &s;
        ~Done()
        {
            if (--s.loading_ == 0)
                s.window_.loadFinished();
        }
    } done{*this};

    QString failure;
    try {
        Form_Load();
        return;
    } catch (const LoadAborted &) {
        // Already told.
    } catch (const dao::Error &e) {
        failure = QStringLiteral("%1: %2").arg(e.number()).arg(e.text());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (how == Reload::Quiet)
        return;
    if (!failure.isEmpty())
        platform::MsgBox(failure, platform::vbCritical, AppTitel);
    unloadAndEnd(1);
}

void KlantoStart::Form_Load()
{
    // A repair run never outlives its first run, so on a reload this cannot match.
    if (const std::optional<QString> target = RepairTarget(commandLine_))
        repairRun(*target);

    WS = &dao::Workspace::defaultWorkspace();
    OpenTaalFile();
    // Every message from here on speaks the user's language (the stored one, on a first start
    // the desktop's); the window's own texts take it up at the language step below.
    UseStoredTaal();
    ApplyQtLanguage();
    // A settings file met as no regular file on the way here is told now that texts can be.
    TellRefusedSettingsFiles();
    ignoringFailure([] { CreateShortcut(); });

    if (!commandLineHandled_ && !commandLine_.isEmpty())
        ignoringFailure([this] { takeCommandLine(); });
    else if (CatalogusFile.isEmpty())
        ignoringFailure([this] { takeLastFile(); });
    commandLineHandled_ = true;
    if (CatalogusFile.isEmpty())
        CatalogusFile = kDefaultCatalogue;

    window_.setLatestPurchaseDate(QDate::currentDate());
    // The data-folder rule enters the catalogue's folder; a relative name
    // with a folder part would then point below it.
    CatalogusFile = AbsoluteIfFolderPart(CatalogusFile, QDir::currentPath());
    ChangeToDataFolder(CatalogusFile);
    if (!IsDataFileFound(CatalogusFile)) {
        CatalogusFile = kDefaultCatalogue;
        ChangeToDataFolder(CatalogusFile);
    }
    AppTitel = t({137});

    // A pipe or device under the name would hold the start for good; nor is it a missing file.
    if (platform::checkUserFile(CatalogusFile) == platform::UserFileState::NotRegular && !QFileInfo(CatalogusFile).isDir()) {
        platform::MsgBox(t({2139}) + QLatin1Char(' ') + CatalogusFile, platform::vbOKOnly);
        unloadAndEnd(1);
    }
    if (!CatalogueFileExists(CatalogusFile) && !offerMissingCatalogue())
        return;

    window_.setSongTimeLimits();
    if (IsDataFileFound(CatalogusFile)) {
        CheckHindrance hindrance = CheckHindrance::None;
        if (!CheckCatalogus(CatalogusFile, nullptr, &hindrance)) {
            // The catalogue of an earlier run (a reload) is not another program's use.
            CloseCatalogus();
            // Held by another program, or with no room to be read, it may be whole: nothing is
            // copied or repaired.
            if (hindrance == CheckHindrance::InUse || dao::Workspace::isInUse(CatalogusFile)) {
                platform::MsgBox(t({2500, 2501, 2502}) + QStringLiteral("\n\n") + CatalogusFile,
                                 platform::vbOKOnly | platform::vbExclamation);
                unloadAndEnd(1);
            }
            if (hindrance == CheckHindrance::NoRoom) {
                platform::MsgBox(t({kTextRepairDiskFull}) + QStringLiteral("\n\n") + CatalogusFile,
                                 platform::vbOKOnly | platform::vbExclamation);
                unloadAndEnd(1);
            }
            // A compaction leaves out rows it cannot read: the user keeps the file as it was.
            // A file that is no catalogue cannot be compacted, and is left as it is.
            QString aside;
            if (dao::Workspace::isDatabaseFile(CatalogusFile)) {
                // Nothing is kept aside for a repair that would be refused, and it is told why.
                if (!RepairMayGoAhead(CatalogusFile)) {
                    platform::MsgBox(t({351}), platform::vbOKOnly);
                    unloadAndEnd(1);
                }
                bool noRoom = false;
                bool inUse = false;
                aside = KeepDamagedCopy(CatalogusFile, &noRoom, &inUse);
                if (aside.isEmpty() && inUse) {
                    platform::MsgBox(t({2500, 2501, 2502}) + QStringLiteral("\n\n") + CatalogusFile,
                                     platform::vbOKOnly | platform::vbExclamation);
                    unloadAndEnd(1);
                }
                if (aside.isEmpty()) {
                    platform::MsgBox(t({82, noRoom ? kTextRepairDiskFull : 2160}) + QLatin1Char(' ') + CatalogusFile,
                                     platform::vbOKOnly);
                    unloadAndEnd(1);
                }
            }
            const QString kept = aside.isEmpty() ? QString() : QLatin1Char(' ') + t({2137}) + QLatin1Char(' ') + aside;
            // The open below follows at once; the compaction need not reopen.
            const bool repairOnly = RepairOnly;
            RepairOnly = true;
            RepairCatalogus(false); // told below when still unfit
            RepairOnly = repairOnly;
            if (!CheckCatalogus(CatalogusFile)) {
                platform::MsgBox(t({351}) + kept, platform::vbOKOnly);
                unloadAndEnd(1);
            }
            if (!aside.isEmpty())
                platform::MsgBox(t({2138}) + kept, platform::vbOKOnly);
        }
    } else {
        platform::MsgBox(t({73}) + CatalogusFile, platform::vbOKOnly);
        unloadAndEnd(1);
    }

    if (!OpenCatalogus())
        throw LoadAborted();

    window_.setUpLists();
    restoreLayout();
    window_.showFirstCarrier();

    TaalWindow &taal = window_.taalWindow();
    LoadTaalMenu(taal);
    if (TaalNr > 9)
        TaalNr = 0;
    InitTaal(taal);
    taal.setTaalMenuChecked(TaalNr, true);
    if (GetTaalTekst({0}).isEmpty())
        TaalNr = 0;
    ApplyQtLanguage();

    window_.applyTaalTeksten();
    window_.refreshLists();
    window_.escapeKey();
    window_.resetEditors();
    VulLegeUitvoerdersIn();
    window_.pageSwitch(99);

    StartUpVersionCheck();

    // The full path: a bare or relative name would name another file once
    // a catalogue of another folder is open.
    LoadLastFilesMenu(window_.recentFilesMenu());
    AddToLastFiles(window_.recentFilesMenu(), CatalogusPath.isEmpty() ? CatalogusFile : CatalogusPath);
    window_.setFileTypeEntryVisible(!IsFileTypeRegistered());
    window_.initialSorts();
    ++completedLoads_;
}

void KlantoStart::repairRun(const QString &catalogue)
{
    if (catalogue.isEmpty()) {
        std::fprintf(stderr, "platorix: repair: no catalogue named\n");
        unloadAndEnd(2);
    }
    // The language file's folder becomes the current folder below.
    CatalogusFile = QDir::cleanPath(QDir(startFolder_).absoluteFilePath(catalogue));
    RepairOnly = true;
    // Only with texts can a failed compaction be told.
    if (languageFileReachable())
        ignoringFailure([] {
            OpenTaalFile();
            // The user's language, as the window would speak it.
            UseStoredTaal();
            ApplyQtLanguage();
            AppTitel = t({137});
        });
    const bool compacted = RepairCatalogus();
    unloadAndEnd(compacted ? 0 : 1);
}

void KlantoStart::takeCommandLine()
{
    CommandLineCatalogue c = CatalogueOnCommandLine(commandLine_);
    if (c.badQuote) {
        platform::MsgBox(t({204}) + QLatin1Char(' ') + c.name, platform::vbOKOnly);
        c.name.clear();
    }
    if (c.name.isEmpty()) {
        takeLastFile();
        return;
    }
    // A name typed in a shell is meant from the folder the program was started in.
    QString name = c.name;
    if (!QDir::isAbsolutePath(name)) {
        const QString there = QDir::cleanPath(QDir(startFolder_).absoluteFilePath(name));
        if (name.contains(QLatin1Char('/')) || QFileInfo(there).isFile())
            name = there;
    }
    if (CheckCatalogus(name)) {
        CatalogusFile = name;
    } else {
        // "Fout" in Dutch, the title of error messages in the user's language.
        platform::MsgBox(commandLine_, platform::vbOKOnly, t({109}));
        takeLastFile();
    }
}

void KlantoStart::takeLastFile()
{
    if (GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("LastFile")).isEmpty())
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("LastFile"), kDefaultCatalogue);
    CatalogusFile = GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("LastFile"));
}

bool KlantoStart::offerMissingCatalogue()
{
    const QString question = CatalogusFile + QStringLiteral(": ") + t({319}) + QChar(13) + t({320});
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion, AppTitel) == platform::vbYes) {
        const QString mdb = qEnvironmentVariable("MDB");
        if (!mdb.isEmpty())
            QDir::setCurrent(mdb);
        // The question was about a missing file. One that appeared while it was open (a second
        // start answered first, a copy from a backup) is the user's catalogue: it is opened as
        // it is, never emptied.
        try {
            CreateNewCatalogus(CatalogusFile);
        } catch (const dao::Error &e) {
            if (e.number() != dao::err::DatabaseExists)
                throw;
        }
        return true;
    }
    const int before = completedLoads_;
    ignoringFailure([this] { Openen_Click(); });
    if (!CatalogueFileExists(CatalogusFile))
        unloadAndEnd(1);
    // The open command loaded the chosen catalogue all the way: nothing is
    // left to do here, and doing it again would only repeat the check.
    return completedLoads_ == before;
}

void KlantoStart::restoreLayout()
{
    RestoreLayout(window_.layoutWindow());
    layoutRestored_ = true;
}

void KlantoStart::saveLayout()
{
    // Until this run restored it, the window holds design values only.
    if (layoutRestored_)
        ignoringFailure([this] { SaveLayout(window_.layoutWindow()); });
}

bool KlantoStart::savePendingEdits()
{
    if (!IsCatalogusOpen())
        return true;
    // A save that fails outright has not written the edit either.
    bool saved = false;
    const bool ran = platform::guarded([&saved] { saved = SavePendingEdits(); }, QStringLiteral("SavePendingEdits"));
    return ran && saved;
}

bool KlantoStart::isOpenCatalogue(const QString &path) const
{
    for (const QString &open : {CatalogusPath, CatalogusFile})
        if (!open.isEmpty() && CatalogueFileExists(open) && sameFile(path, open))
            return true;
    return false;
}

void KlantoStart::LastFiles_Click(const QString &caption)
{
    CheckHindrance hindrance = CheckHindrance::None;
    if (CheckCatalogus(caption, nullptr, &hindrance)) {
        // A refused edit stays in its editor; the switch waits for it.
        if (!savePendingEdits())
            return;
        CatalogusFile = caption;
        reload(Reload::ReportAndEnd);
    } else if (hindrance == CheckHindrance::InUse || (!isOpenCatalogue(caption) && dao::Workspace::isInUse(caption))) {
        // Held by another program, it is not gone: the entry stays.
        platform::MsgBox(t({2500, 2501}) + QStringLiteral("\n\n") + caption, platform::vbOKOnly | platform::vbExclamation);
    } else if (hindrance == CheckHindrance::NoRoom) {
        // Nor is a catalogue that a full disk or a file-size limit keeps from being read.
        platform::MsgBox(t({kTextRepairDiskFull}) + QStringLiteral("\n\n") + caption, platform::vbOKOnly | platform::vbExclamation);
    } else {
        DropRecentFile(window_.recentFilesMenu(), caption);
    }
}

void KlantoStart::Nieuw_Click()
{
    const std::optional<QString> chosen = window_.chooseCatalogueFile(CatalogueDialog::New);
    if (!chosen || chosen->isEmpty())
        return;
    const QString name = *chosen;
    // Before anything is replaced: a refused edit stops the command.
    if (!savePendingEdits())
        return;
    if (CatalogueFileExists(name)) {
        // A catalogue in use, by this program or another, is never offered for overwriting.
        if (isOpenCatalogue(name) || dao::Workspace::isInUse(name)) {
            platform::MsgBox(t({214, 215}), platform::vbOKOnly);
            return;
        }
        if (platform::MsgBox(name + QLatin1Char(' ') + t({201}), platform::vbYesNo) != platform::vbYes)
            return;
        // Refused while any program, this one included, uses that catalogue,
        // or when the name is a side file of one (the open catalogue's -wal
        // or -shm, say): deleting it would lose what that program writes, or
        // what the catalogue holds.
        if (!dao::Workspace::deleteDatabaseFiles(name)) {
            platform::MsgBox(t({214, 215}), platform::vbOKOnly);
            return;
        }
    } else if (dao::Workspace::isInUse(name)) {
        // The name of a side file of a catalogue that has none just now: the
        // next program to open that catalogue would take ours for its own.
        platform::MsgBox(t({214, 215}), platform::vbOKOnly);
        return;
    }
    // Made before it becomes the catalogue: a file that cannot be made
    // leaves the open catalogue the current one. Never over a file that
    // appeared after the question was answered.
    CreateNewCatalogus(name);
    CatalogusFile = name;
    OpenCatalogus();
    saveLayout();
    CloseCatalogus();

    ignoringFailure([] { SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("LastFile"), CatalogusFile); });
    ResetCurKeys();
    reload(Reload::Quiet);
}

void KlantoStart::Openen_Click()
{
    const std::optional<QString> chosen = window_.chooseCatalogueFile(CatalogueDialog::Open);
    if (chosen && CatalogueFileExists(*chosen)) {
        const QString name = *chosen;
        window_.setPagesEnabled(true);
        makeOwnerWritable(name);
        if (!ownerMayWrite(name)) {
            if (qApp)
                QApplication::beep();
            platform::MsgBox(t({74}), platform::vbOKOnly);
            return;
        }
        bool opens = true;
        try {
            dao::Database db = WS->openDatabase(name, dao::OpenMode::Shared);
            for (const char *table : {"Klanto", "CDInfo", "Types", "Plaatsen"})
                db.openTable(QString::fromLatin1(table)).close();
            db.close();
        } catch (const std::exception &) {
            opens = false;
        }
        if (!opens) {
            platform::MsgBox(t({75, 76}), platform::vbOKOnly);
            return;
        }
        if (!savePendingEdits())
            return;
        saveLayout();
        CloseCatalogus();
        CatalogusFile = name;
        ignoringFailure([&] { SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("LastFile"), name); });
        ResetCurKeys();
        reload(Reload::Quiet);
        return;
    }
    platform::MsgBox(t({75, 76}), platform::vbOKOnly);
    if (CatalogusFile.isEmpty())
        window_.setPagesEnabled(false);
}

void KlantoStart::Repair_Click()
{
    if (!savePendingEdits())
        return;
    RepairOnly = false;
    RepairCatalogus();
}

void KlantoStart::Standaardwaarden_Click()
{
    Standaardwaarden(window_.layoutWindow());
    layoutRestored_ = true;
}

void KlantoStart::KLT_Click()
{
    const bool registered = RegisterFileType();
    platform::MsgBox(t({191}) + QStringLiteral(" *.KLT ") + t({registered ? 192 : 193}), platform::vbOKOnly);
    if (registered)
        window_.setFileTypeEntryVisible(false);
}

bool KlantoStart::QueryUnload()
{
    if (unloaded_)
        return true;
    return savePendingEdits();
}

void KlantoStart::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    window_.unloadOtherWindows();
    savePendingEdits();
    CloseCatalogus();
    saveLayout();
}

void KlantoStart::unloadAndEnd(int code)
{
    Form_Unload();
    platform::endProgram(code);
}
