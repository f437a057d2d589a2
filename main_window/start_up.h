#pragma once
// The program's start and every reload of a catalogue (the main window's
// load handler), the catalogue switches of the file menu, the layout and
// file-type commands, and the shutdown.

#include <QDate>
#include <QString>
#include <optional>

class LayoutWindow;
class RecentFilesMenu;
class TaalWindow;

// The file dialog's two uses.
enum class CatalogueDialog {
    New,  // a name that may not exist yet
    Open, // an existing file
};

// The main window as the start-up needs it.
class StartWindow {
public:
    virtual ~StartWindow() = default;

    virtual void setLatestPurchaseDate(const QDate &date) = 0;
    virtual void setSongTimeLimits() = 0;
    // The six lists' columns, anew.
    virtual void setUpLists() = 0;
    // The types, then the first carrier in title order with its songs; page 0.
    virtual void showFirstCarrier() = 0;
    virtual void applyTaalTeksten() = 0;
    virtual void refreshLists() = 0;
    // What the Esc key does: add mode off, pending edits dropped, modes left.
    virtual void escapeKey() = 0;
    virtual void resetEditors() = 0;
    virtual void pageSwitch(int previousPage) = 0;
    // Titels, ListLiedjes and ListPerformers ascending by their first column.
    virtual void initialSorts() = 0;
    virtual void setFileTypeEntryVisible(bool visible) = 0;
    // The page control as a whole.
    virtual void setPagesEnabled(bool enabled) = 0;
    // The chosen absolute path; nullopt when cancelled.
    virtual std::optional<QString> chooseCatalogueFile(CatalogueDialog kind) = 0;
    // Every other window of the program is closed.
    virtual void unloadOtherWindows() = 0;
    // The outermost run of the load handler has ended, however it ended.
    virtual void loadFinished() {}

    virtual TaalWindow &taalWindow() = 0;
    virtual LayoutWindow &layoutWindow() = 0;
    virtual RecentFilesMenu &recentFilesMenu() = 0;
};

class KlantoStart {
public:
    // commandLine: the program's arguments joined by blanks; startFolder: the
    // current folder when the program started, against which a relative
    // name on the command line is read.
    KlantoStart(StartWindow &window, QString commandLine, QString startFolder);

    // The first run: the load handler, its failures reported; a failure, or
    // a start that leaves nothing to work on, ends the program.
    void firstLoad();

    // The load handler itself (also the reload). Throws what fails outside
    // the stretches that pass over failures; ends the program itself where
    // the start cannot go on.
    void Form_Load();

    // File menu.
    void LastFiles_Click(const QString &caption);
    void Nieuw_Click();
    void Openen_Click();
    // The edit menu's compaction of the open catalogue.
    void Repair_Click();
    void Standaardwaarden_Click();
    void KLT_Click();

    // Asked before the window closes: saves the pending edits; false when a
    // save refused its editor's contents, and the window then stays open.
    bool QueryUnload();

    // Closing the window: other windows closed, pending edits saved, the
    // catalogue closed and, once it was restored in this run, the layout saved.
    void Form_Unload();

    bool commandLineHandled() const { return commandLineHandled_; }
    bool layoutRestored() const { return layoutRestored_; }
    bool unloaded() const { return unloaded_; }
    // While the load handler runs (a close asked for meanwhile waits for its end).
    bool loading() const { return loading_ > 0; }

private:
    enum class Reload { ReportAndEnd, Quiet };

    [[noreturn]] void repairRun(const QString &catalogue);
    void takeCommandLine();
    void takeLastFile();
    // False when the catalogue is missing and the start cannot go on here.
    bool offerMissingCatalogue();
    void restoreLayout();
    void saveLayout();
    // False when a save refused its editor's contents.
    bool savePendingEdits();
    void reload(Reload how);
    [[noreturn]] void unloadAndEnd(int code);
    bool isOpenCatalogue(const QString &path) const;

    StartWindow &window_;
    QString commandLine_;
    QString startFolder_;
    bool commandLineHandled_ = false;
    bool layoutRestored_ = false;
    bool unloaded_ = false;
    // Counts the load handler's runs that went all the way to the end.
    int completedLoads_ = 0;
    int loading_ = 0;
};

// A catalogue named by a relative path with a folder part, made absolute
// against the folder; a bare name stays for the data-folder rule.
QString AbsoluteIfFolderPart(const QString &name, const QString &folder);

// Whether a file of that name exists, hidden or not (the wide search).
bool CatalogueFileExists(const QString &name);
