// Switching catalogues from the file menu (recent files, new, open) and the
// shutdown: what each keeps, refuses and saves.

#include "platform/listview/list_view.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QFileInfo>

using namespace startfix;

namespace {

// Shorthand for GetTaalTekst, so expected messages are built from the same language texts the
// window uses, not from fixed strings.
QString t(std::initializer_list<int> numbers) { return GetTaalTekst(numbers); }

// A catalogue with one carrier "S-1" whose title names the catalogue.
QString catalogueWithCarrier(const QString &path)
{
    // Creates the parent folder first, because a path such as work_/cat/Open.klt may name a folder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    CreateCatalogus(path);
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    // Appends one row to the named table: addNew, set every given field, update, then close. Each
    // call therefore leaves no recordset open on db.
    const auto add = [&db](const char *table, const QList<std::pair<const char *, QVariant>> &values) {
        dao::Recordset rs = db.openTable(QString::fromLatin1(table));
        rs.addNew();
        for (const auto &[name, value] : values)
            rs.setValue(QString::fromLatin1(name), value);
        rs.update();
        rs.close();
    };
    // The Types and Plaatsen rows numbered 0 give the carrier's TypeNR 0 and PlaatsNR 0 a row to
    // refer to.
    add("Types", {{"TypeNR", 0}, {"TypeText", QStringLiteral("CD")}});
    add("Plaatsen", {{"PlaatsNR", 0}, {"PlaatsText", QStringLiteral("?")}});
    // The title is the file's base name, so "Rock & Roll.klt" gives the title "Rock & Roll". Tests
    // read it back from Titels to tell which catalogue the window shows.
    add("CdInfo", {{"SerieNR", QStringLiteral("S-1")},
                   {"Titel", QFileInfo(path).baseName()},
                   {"TypeNR", 0},
                   {"PlaatsNR", 0}});
    // Closing before returning leaves the file free for the window or another program to open.
    db.close();
    return path;
}

} // namespace

// Each test starts with a running program whose window opened Open.klt from the LastFile setting.
// The test then switches catalogues or shuts down through the window's actions and checks the
// settings, the open catalogue and the messages recorded by answers_.
class TestSwitching : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    // Made anew in init for every test. work_ holds the catalogues the tests create.
    QString program_;
    QString data_;
    QString work_;
    QString open_; // the catalogue each test starts on
    // Owned here so cleanup can destroy the program before freshState resets the shared globals.
    std::unique_ptr<Program> p_;

    Program &p() { return *p_; }

    // On failure, reports the recorded message texts joined by " | ", so the unexpected messages
    // are shown.
    void noMessages() { QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | "))); }

private slots:
    void initTestCase()
    {
        // Process set-up and the language file are loaded once for all tests. init redoes
        // everything else per test.
        initProcess();
        mwfix::openLanguageFile();
    }

    void init()
    {
        // Resets the shared globals before the folders and the program are made, so no state
        // carries over from the test before.
        freshState();
        answers_.clear();
        program_ = fakeProgramFolder();
        data_ = testsupport::environment().newFolder(QStringLiteral("data"));
        work_ = testsupport::environment().newFolder(QStringLiteral("work"));
        open_ = catalogueWithCarrier(work_ + QStringLiteral("/cat/Open.klt"));
        // LastFile names Open.klt, so the start-up in run() opens it; the CatalogusPath check
        // below confirms that.
        setReg(QStringLiteral("LastFile"), open_);
        p_ = std::make_unique<Program>(QString(), program_, data_);
        QCOMPARE(p().run(), std::nullopt);
        QCOMPARE(CatalogusPath, open_);
        // Drops whatever start-up recorded, so each test sees only the messages its own actions
        // cause.
        answers_.clear();
    }

    void cleanup()
    {
        // Every text the window asked for exists in the language in force.
        const QString missed = mwfix::takeMissedTexts();
        // Fails with the list of text numbers the window looked up but the language does not have.
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // The program goes before freshState, so nothing it does on destruction runs against reset
        // globals.
        p_.reset();
        freshState();
    }

    void recentEntryThatNoLongerOpensIsDropped_data()
    {
        QTest::addColumn<QString>("variant");
        // Each row spells the stale entry differently. %1, %2 and %3 are replaced by work_ as is,
        // in upper case, and in lower case with blanks around. Every spelling is expected to be
        // recognised as the same gone file.
        QTest::newRow("same text") << "%1/Gone.klt";
        QTest::newRow("upper case") << "%2/GONE.KLT";
        QTest::newRow("lower case, blanks around") << "  %3/gone.klt ";
    }
    void recentEntryThatNoLongerOpensIsDropped()
    {
        QFETCH(QString, variant);
        const QString gone = work_ + QStringLiteral("/Gone.klt");
        const QString live = catalogueWithCarrier(work_ + QStringLiteral("/Live.klt"));
        // The menu is built with a missing file in slot 1 and a live catalogue in slot 2.
        setReg(QStringLiteral("LastFile1"), gone);
        setReg(QStringLiteral("LastFile2"), live);
        LoadLastFilesMenu(p().adapter());
        // Written after the menu was built, as another copy of the program may.
        setReg(QStringLiteral("LastFile3"),
               QString(variant).replace(QLatin1String("%1"), work_).replace(QLatin1String("%2"), work_.toUpper())
                   .replace(QLatin1String("%3"), work_.toLower()));

        FRMKlanto &w = p().window();
        QCOMPARE(w.LastFiles[1]->text(), gone);
        // The file cannot be opened, and no message is expected for it.
        w.LastFiles[1]->trigger();

        // Both the triggered entry and its later copy in LastFile3 are erased. The open catalogue
        // stays in slot 0 and the live one in slot 2.
        QVERIFY(reg(QStringLiteral("LastFile1")).isEmpty());
        QVERIFY(reg(QStringLiteral("LastFile3")).isEmpty());
        QCOMPARE(reg(QStringLiteral("LastFile0")), open_);
        QCOMPARE(reg(QStringLiteral("LastFile2")), live);
        // Only the dropped slot is hidden; the other entries stay visible.
        QVERIFY(!w.LastFiles[1]->isVisible());
        QVERIFY(w.LastFiles[0]->isVisible());
        QVERIFY(w.LastFiles[2]->isVisible());
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        noMessages();
    }

    // A recent catalogue that another program holds is in use, not gone:
    // the entry stays, the user is told, and the open catalogue stays open.
    void recentEntryHeldByAnotherProgramStays()
    {
        const QString held = catalogueWithCarrier(work_ + QStringLiteral("/Held.klt"));
        {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(held);
            // In rollback-journal mode, another process's exclusive transaction locks the database
            // file itself against new connections, which is the "in use" case tested here.
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        setReg(QStringLiteral("LastFile1"), held);
        LoadLastFilesMenu(p().adapter());
        // A separate process holds the catalogue. It reports "ready", then takes an exclusive
        // transaction that lasts until the ROLLBACK at the end.
        testsupport::SqliteProgram other(held);
        QCOMPARE(other.answer(), QStringLiteral("ready"));
        QCOMPARE(other.run(QStringLiteral("BEGIN EXCLUSIVE")), QStringLiteral("ok"));

        FRMKlanto &w = p().window();
        QCOMPARE(w.LastFiles[1]->text(), held);
        w.LastFiles[1]->trigger();

        // One message: the joined texts, a blank line, then the path that could not be opened.
        QCOMPARE(answers_.texts(), QStringList{t({2500, 2501}) + QStringLiteral("\n\n") + held});
        QCOMPARE(reg(QStringLiteral("LastFile1")), held);
        QVERIFY(w.LastFiles[1]->isVisible());
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        // Ends the other program's transaction before the test ends.
        QCOMPARE(other.run(QStringLiteral("ROLLBACK")), QStringLiteral("ok"));
    }

    // Files may grow less than the engine's shared memory of the log: the
    // check cannot open the recent catalogue. It is not gone: the entry stays,
    // the want of room is told, and the open catalogue stays open.
    void recentEntryWithoutRoomStays()
    {
        const QString whole = catalogueWithCarrier(work_ + QStringLiteral("/Whole.klt"));
        // No -shm file exists yet, so opening the catalogue has to create one, which the size
        // limit below can prevent.
        QVERIFY(!QFileInfo::exists(whole + QStringLiteral("-shm")));
        setReg(QStringLiteral("LastFile1"), whole);
        LoadLastFilesMenu(p().adapter());

        FRMKlanto &w = p().window();
        QCOMPARE(w.LastFiles[1]->text(), whole);
        {
            // The limit applies only while the entry is triggered. It is lifted when limit goes
            // out of scope at the end of the block.
            const testsupport::FileSizeLimit limit(20000);
            w.LastFiles[1]->trigger();
        }

        QCOMPARE(answers_.texts(), QStringList{t({2202}) + QStringLiteral("\n\n") + whole});
        QCOMPARE(reg(QStringLiteral("LastFile1")), whole);
        QVERIFY(w.LastFiles[1]->isVisible());
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
    }

    void recentEntryOpens()
    {
        const QString other = catalogueWithCarrier(work_ + QStringLiteral("/Rock & Roll.klt"));
        setReg(QStringLiteral("LastFile1"), other);
        LoadLastFilesMenu(p().adapter());
        FRMKlanto &w = p().window();
        // The menu text doubles each "&" so Qt does not read it as a shortcut marker.
        QCOMPARE(w.LastFiles[1]->text(), QString(other).replace(QLatin1String("&"), QLatin1String("&&")));
        CurSerieNR = QStringLiteral("kept");

        w.LastFiles[1]->trigger();

        QCOMPARE(CatalogusPath, other);
        // A successful switch puts the new catalogue first in the recent list and moves the one
        // left behind to slot 1.
        QCOMPARE(reg(QStringLiteral("LastFile0")), other);
        QCOMPARE(reg(QStringLiteral("LastFile1")), open_);
        QCOMPARE(w.Titels->text(0, 0), QStringLiteral("Rock & Roll"));
        noMessages();
    }

    void newRefusedForTheOpenCatalogue_data()
    {
        // Every spelling names the same file as open_: plain, with ".", with "..", with doubled
        // slashes, and through the symbolic link made in the test.
        QTest::addColumn<QString>("spelling"); // %1 the work folder
        QTest::newRow("as opened") << "%1/cat/Open.klt";
        QTest::newRow("with a dot folder") << "%1/cat/./Open.klt";
        QTest::newRow("through a parent folder") << "%1/cat/../cat/Open.klt";
        QTest::newRow("doubled slash") << "%1//cat//Open.klt";
        QTest::newRow("through a linked folder") << "%1/link/Open.klt";
    }
    void newRefusedForTheOpenCatalogue()
    {
        QFETCH(QString, spelling);
        // work_/link points at work_/cat, so the "linked folder" row reaches Open.klt by another
        // path.
        QVERIFY(QFile::link(work_ + QStringLiteral("/cat"), work_ + QStringLiteral("/link")));
        // An unchanged inode afterwards shows the file was neither replaced nor recreated.
        const ino_t before = inodeOf(open_);
        // Queued as the name the file chooser hands back when Nieuw asks for one.
        p().files.enqueue(QString(spelling).replace(QLatin1String("%1"), work_));

        p().window().Nieuw->trigger();

        QCOMPARE(answers_.texts(), QStringList{t({214, 215})});
        QCOMPARE(inodeOf(open_), before);
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        // One carrier left shows the contents were not cleared either.
        QCOMPARE(mwfix::carriersIn(open_), 1);
    }

    // The file dialog itself: a name typed without an extension becomes a
    // catalogue with the filter's extension.
    void newNameWithoutExtension()
    {
        // Without the scripted chooser, the real QFileDialog opens.
        p().adapter().setFileChooser(nullptr);
        bool typed = false;
        // trigger blocks inside the modal dialog, so the zero-delay timer fires from the dialog's
        // own event loop, fills in the name and accepts.
        QTimer::singleShot(0, &p().window(), [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // fileNameEdit is the object name of the name field in Qt's widget-based file dialog.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(work_ + QStringLiteral("/Tweede"));
            QMetaObject::invokeMethod(dialog, "accept");
            typed = true;
        });
        p().window().Nieuw->trigger();
        // Confirms the timer ran while the dialog was open, not after it.
        QVERIFY(typed);
        noMessages();
        QCOMPARE(CatalogusPath, work_ + QStringLiteral("/Tweede.klt"));
        // Only the file with the added ".klt" exists; no file without the extension was created.
        QVERIFY(!QFileInfo::exists(work_ + QStringLiteral("/Tweede")));
        QCOMPARE(reg(QStringLiteral("LastFile")), work_ + QStringLiteral("/Tweede.klt"));
    }

    void newOverAnotherCatalogue_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("heldElsewhere");
        QTest::newRow("Yes replaces it") << int(platform::vbYes) << false;
        QTest::newRow("No leaves it") << int(platform::vbNo) << false;
        QTest::newRow("Yes, but another program has it open") << int(platform::vbYes) << true;
    }
    void newOverAnotherCatalogue()
    {
        QFETCH(int, answer);
        QFETCH(bool, heldElsewhere);
        const QString other = catalogueWithCarrier(work_ + QStringLiteral("/Other.klt"));
        // Stays unopened unless the row needs another connection on the catalogue. It is closed
        // after the trigger in either case.
        dao::Database holder;
        if (heldElsewhere)
            holder = dao::Workspace::defaultWorkspace().openDatabase(other);
        p().files.enqueue(other);
        answers_.answer(answer);
        // Set so the test can check that replacing the catalogue clears the current carrier and
        // that leaving it does not.
        CurSerieNR = QStringLiteral("S-1");

        p().window().Nieuw->trigger();
        holder.close();

        if (heldElsewhere) {
            // Refused before the user is asked whether to overwrite it.
            QCOMPARE(answers_.texts(), QStringList{t({214, 215})});
            QCOMPARE(CatalogusPath, open_);
            QCOMPARE(mwfix::carriersIn(other), 1);
            QCOMPARE(mwfix::carriersIn(open_), 1);
            return;
        }
        // The overwrite question: the path, a space, then the question text.
        QCOMPARE(answers_.texts(), QStringList{other + QLatin1Char(' ') + t({201})});
        if (answer == platform::vbYes) {
            QCOMPARE(CatalogusPath, other);
            // The replaced file is a new, empty catalogue.
            QCOMPARE(mwfix::carriersIn(other), 0);
            QCOMPARE(reg(QStringLiteral("LastFile")), other);
            QCOMPARE(reg(QStringLiteral("LastFile0")), other);
            QVERIFY(CurSerieNR.isEmpty());
            QCOMPARE(p().window().Titels->rowCount(), 0);
        } else {
            QCOMPARE(CatalogusPath, open_);
            QCOMPARE(mwfix::carriersIn(other), 1);
            QCOMPARE(CurSerieNR, QStringLiteral("S-1"));
        }
        // Whatever the answer, the catalogue that was open keeps its carrier.
        QCOMPARE(mwfix::carriersIn(open_), 1);
    }

    // A side file of a catalogue in use belongs to that catalogue: no new
    // catalogue takes its place, whoever uses it, and asking costs the open
    // catalogue none of its locks nor a carrier not yet in its main file.
    void newRefusedForAFileOfACatalogueInUse_data()
    {
        QTest::addColumn<bool>("here"); // the window's own catalogue, else another program's
        QTest::addColumn<QString>("suffix");
        // Four rows: the -shm and -wal files of the window's own catalogue, and of a catalogue
        // another program has open.
        QTest::newRow("open here: -shm") << true << "-shm";
        QTest::newRow("open here: -wal") << true << "-wal";
        QTest::newRow("another program's: -shm") << false << "-shm";
        QTest::newRow("another program's: -wal") << false << "-wal";
    }
    void newRefusedForAFileOfACatalogueInUse()
    {
        QFETCH(bool, here);
        QFETCH(QString, suffix);
        std::optional<testsupport::SqliteProgram> other;
        QString catalogue = open_;
        if (here) {
            // Added through the window's own connection. Its later count of 2 shows this carrier
            // survives the refused request.
            CatalogusDB.execute(QStringLiteral("INSERT INTO CdInfo (SerieNR, Titel, TypeNR, PlaatsNR) "
                                               "VALUES ('S-2', 'Second', 0, 0)"));
        } else {
            catalogue = catalogueWithCarrier(work_ + QStringLiteral("/Other.klt"));
            // The other program opens the catalogue and runs this UPDATE, so that catalogue has
            // side files in use by that process.
            other.emplace(catalogue, QStringList{QStringLiteral("UPDATE CdInfo SET Prijs = 7")});
            QCOMPARE(other->answer(), QStringLiteral("ready"));
        }
        const QString name = catalogue + suffix;
        const ino_t before = inodeOf(name);
        // A non-zero inode shows the side file exists before the request.
        QVERIFY(before != 0);
        p().files.enqueue(name);
        answers_.answer(platform::vbYes);

        p().window().Nieuw->trigger();

        // Refused before the user is asked whether to overwrite it.
        QCOMPARE(answers_.texts(), QStringList{t({214, 215})});
        QCOMPARE(inodeOf(name), before);
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        // The window still holds its record locks on both the catalogue and its -shm file after
        // the refusal.
        QVERIFY(testsupport::recordLocksHeld(open_) > 0);
        QVERIFY(testsupport::recordLocksHeld(open_ + QStringLiteral("-shm")) > 0);
        if (here) {
            QCOMPARE(CatalogusDB.openTable(QStringLiteral("CdInfo")).recordCount(), 2);
        } else {
            // The other program still reads its 7 and can write 8. After it exits, a fresh process
            // reads 8, so its changes were not lost.
            QCOMPARE(other->run(QStringLiteral("SELECT Prijs FROM CdInfo")), QStringLiteral("7"));
            QCOMPARE(other->run(QStringLiteral("UPDATE CdInfo SET Prijs = 8")), QStringLiteral("ok"));
            other.reset();
            testsupport::SqliteProgram after(catalogue);
            QCOMPARE(after.run(QStringLiteral("SELECT Prijs FROM CdInfo")), QStringLiteral("8"));
            QCOMPARE(mwfix::carriersIn(catalogue), 1);
        }
    }

    // Asked to open a side file of the open catalogue, the window keeps the
    // catalogue's locks: other programs go on seeing it in use.
    void openOfASideFileOfTheOpenCatalogue_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("-shm") << "-shm";
        QTest::newRow("-wal") << "-wal";
    }
    void openOfASideFileOfTheOpenCatalogue()
    {
        QFETCH(QString, suffix);
        const QString shm = open_ + QStringLiteral("-shm");
        // Precondition: the window holds locks on both files before the request.
        QVERIFY(testsupport::recordLocksHeld(open_) > 0 && testsupport::recordLocksHeld(shm) > 0);
        p().files.enqueue(open_ + suffix);

        p().window().Openen->trigger();

        // The same refusal message as for the cases in openRefused.
        QCOMPARE(answers_.texts(), QStringList{t({75, 76})});
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        QVERIFY(testsupport::recordLocksHeld(open_) > 0);
        QVERIFY(testsupport::recordLocksHeld(shm) > 0);
        QCOMPARE(mwfix::carriersIn(open_), 1);
    }

    void openReadOnlyCatalogue()
    {
        const QString other = catalogueWithCarrier(work_ + QStringLiteral("/Locked.klt"));
        // Read permission only, for owner, group and others.
        QFile::setPermissions(other, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        p().files.enqueue(other);

        p().window().Openen->trigger();

        QCOMPARE(CatalogusPath, other);
        // After the catalogue is opened, the owner has write permission on the file again.
        QVERIFY(QFileInfo(other).permissions() & QFileDevice::WriteOwner);
        QCOMPARE(reg(QStringLiteral("LastFile")), other);
        QCOMPARE(p().window().Titels->text(0, 0), QStringLiteral("Locked"));
        noMessages();
    }

    void openRefused_data()
    {
        // An empty choice queues nothing, which this test treats as a cancelled dialog. textFile
        // writes a file that is not a catalogue.
        QTest::addColumn<QString>("choice"); // "" cancelled
        QTest::addColumn<bool>("textFile");
        QTest::newRow("no catalogue") << "Notes.klt" << true;
        QTest::newRow("no such file") << "Missing.klt" << false;
        QTest::newRow("dialog cancelled") << "" << false;
    }
    void openRefused()
    {
        QFETCH(QString, choice);
        QFETCH(bool, textFile);
        if (!choice.isEmpty()) {
            const QString path = work_ + QLatin1Char('/') + choice;
            if (textFile) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("not a catalogue\n");
            }
            p().files.enqueue(path);
        }

        p().window().Openen->trigger();

        // Each of the three cases gives the same message and leaves open_ open.
        QCOMPARE(answers_.texts(), QStringList{t({75, 76})});
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
    }

    // Every switch and the shutdown save the editors' pending edits while
    // the catalogue they belong to is still open, type first and place last.
    void pendingEditsSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("shutdown") << "close";
        QTest::newRow("recent file") << "recent";
        QTest::newRow("new catalogue") << "new";
        QTest::newRow("open catalogue") << "open";
    }
    void pendingEditsSaved()
    {
        QFETCH(QString, how);
        QStringList saved;
        // Makes a save hook that records its name and which catalogue is open at that moment,
        // clears its pending flag and reports success.
        const auto hook = [&saved](const char *name, bool *flag) {
            return [&saved, name, flag] {
                saved << QString::fromLatin1(name) + (IsCatalogusOpen() ? QStringLiteral(" in ") + CatalogusPath
                                                                         : QStringLiteral(" closed"));
                *flag = false;
                return true;
            };
        };
        editingHooks().saveSoort = hook("type", &SoortPending);
        editingHooks().saveLied = hook("song", &LiedPending);
        editingHooks().savePlaats = hook("place", &PlaatsPending);
        editingHooks().saveCdInfo = hook("carrier", &CdInfoPending);
        // All four editors start with pending edits.
        SoortPending = CdInfoPending = LiedPending = PlaatsPending = true;
        const QString other = catalogueWithCarrier(work_ + QStringLiteral("/Other.klt"));
        FRMKlanto &w = p().window();

        if (how == QLatin1String("close")) {
            w.close();
        } else if (how == QLatin1String("recent")) {
            setReg(QStringLiteral("LastFile1"), other);
            LoadLastFilesMenu(p().adapter());
            w.LastFiles[1]->trigger();
        } else {
            const QString target = how == QLatin1String("new") ? work_ + QStringLiteral("/Fresh.klt") : other;
            p().files.enqueue(target);
            (how == QLatin1String("new") ? w.Nieuw : w.Openen)->trigger();
        }

        const QString in = QStringLiteral(" in ") + open_;
        // All four saves ran, in the order type, carrier, song, place, and each ran while open_
        // was still the open catalogue.
        QCOMPARE(saved, (QStringList{"type" + in, "carrier" + in, "song" + in, "place" + in}));
        noMessages();
        if (how == QLatin1String("close")) {
            QVERIFY(!IsCatalogusOpen());
            // The shutdown also wrote the window settings, including P12 under kKey plus "\tab2".
            QVERIFY(!reg(QStringLiteral("Left")).isEmpty());
            QCOMPARE(reg(QStringLiteral("P12"), kKey + QStringLiteral("\\tab2")), QStringLiteral("12"));
        } else {
            QVERIFY(CatalogusPath != open_);
        }
    }

    // A save that refuses its editor's contents stops the switch, the repair
    // and the shutdown there: the catalogue stays open, the edit pending,
    // and the saves after the refused one are not tried.
    void refusedSaveStops_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("refuses");
        // Five ways of leaving times four refused saves gives twenty rows.
        for (const char *how : {"close", "recent", "new", "open", "repair"})
            for (const char *refuses : {"type", "carrier", "song", "place"})
                QTest::addRow("%s, %s refused", how, refuses) << QString::fromLatin1(how) << QString::fromLatin1(refuses);
    }
    void refusedSaveStops()
    {
        QFETCH(QString, how);
        QFETCH(QString, refuses);
        QStringList tried;
        const auto hook = [&](const char *name, bool *flag) {
            return [&tried, &refuses, name, flag] {
                tried << QString::fromLatin1(name);
                // The refused hook returns false and leaves its pending flag set.
                if (refuses == QLatin1String(name))
                    return false;
                *flag = false;
                return true;
            };
        };
        editingHooks().saveSoort = hook("type", &SoortPending);
        editingHooks().saveCdInfo = hook("carrier", &CdInfoPending);
        editingHooks().saveLied = hook("song", &LiedPending);
        editingHooks().savePlaats = hook("place", &PlaatsPending);
        SoortPending = CdInfoPending = LiedPending = PlaatsPending = true;
        const QString other = catalogueWithCarrier(work_ + QStringLiteral("/Other.klt"));
        const QString fresh = work_ + QStringLiteral("/Fresh.klt");
        FRMKlanto &w = p().window();
        // Shown so the later isVisible check shows that the close was stopped.
        w.show();

        if (how == QLatin1String("close")) {
            w.close();
        } else if (how == QLatin1String("recent")) {
            setReg(QStringLiteral("LastFile1"), other);
            LoadLastFilesMenu(p().adapter());
            w.LastFiles[1]->trigger();
        } else if (how == QLatin1String("repair")) {
            w.Repair->trigger();
        } else {
            p().files.enqueue(how == QLatin1String("new") ? fresh : other);
            (how == QLatin1String("new") ? w.Nieuw : w.Openen)->trigger();
        }

        const QStringList order{"type", "carrier", "song", "place"};
        // The saves run up to and including the refused one. For example, refuses "song" has index
        // 2, so mid(0, 3) expects type, carrier, song.
        QCOMPARE(tried, order.mid(0, order.indexOf(refuses) + 1));
        QVERIFY(IsCatalogusOpen());
        QCOMPARE(CatalogusPath, open_);
        // The program has not unloaded, and no new catalogue file was created.
        QVERIFY(!p().start().unloaded());
        QVERIFY(w.isVisible());
        QVERIFY(!QFileInfo::exists(fresh));
        const QList<bool> pending{SoortPending, CdInfoPending, LiedPending, PlaatsPending};
        // The refused editor's edit is still pending.
        QCOMPARE(pending.at(order.indexOf(refuses)), true);
        noMessages();

        // Once the edit is dropped (Esc) the window closes as usual.
        editingHooks() = {};
        // With the hooks cleared, Esc drops the pending edit, and the next close goes through.
        w.EscapeKey();
        w.close();
        QVERIFY(p().start().unloaded());
    }

    void closeWaitsForTheLoad()
    {
        // A close asked for while the load handler runs (the version check
        // lets the window's events through) waits until the load is over.
        FRMKlanto &w = p().window();
        // Closes the window as soon as it is shown. Returning false lets the Show event through.
        struct Closer : QObject {
            FRMKlanto *w;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    w->close();
                return false;
            }
        } closer;
        closer.w = &w;
        // Hidden first, so that the reload's RestoreLayout shows it and the
        // close arrives in the middle of the load.
        w.hide();
        // The window was hidden just before, so the reload's layout restore shows it. Closer then
        // asks for the close while the load is still running.
        w.installEventFilter(&closer);
        // Reloads the same catalogue through the recent-file path, which runs the load handler.
        p().start().LastFiles_Click(open_);
        w.removeEventFilter(&closer);
        // When the load returns, the close has been held back: the program is still loaded and the
        // catalogue open.
        QVERIFY(!p().start().unloaded());
        QVERIFY(IsCatalogusOpen());
        // QTRY_VERIFY processes events until the deferred close has unloaded the program; only
        // then is the catalogue closed.
        QTRY_VERIFY(p().start().unloaded());
        QVERIFY(!IsCatalogusOpen());
    }
};

// The moc include below supplies the Q_OBJECT code for a class declared in this .cpp file.
PLATORIX_TEST_MAIN(TestSwitching)
#include "tst_mw_switching.moc"
