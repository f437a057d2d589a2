// The program's start: the repair run, the command line, the choice of the
// catalogue with its fallbacks, the creation question, the repair of a
// damaged catalogue, and a first and second start on a fresh data folder.

#include "main_window/command_line.h"
#include "platform/listview/list_view.h"
#include "tests/main_window/fixture.h"
#include "tests/main_window/start_up_support.h"

#include <QAction>
#include <QFile>
#include <QProcess>

#include <functional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace startfix;

namespace {

QString t(int n) { return GetTaalTekst({n}); }

// A form's "%1" and "%2" filled in; a form without them stays as it is.
QString fill(QString form, const QString &one, const QString &two = {})
{
    return form.replace(QLatin1String("%1"), one).replace(QLatin1String("%2"), two);
}

// A new empty catalogue; absolute path.
QString newCatalogue(const QString &fileName, const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(fileName);
    CreateCatalogus(path);
    return path;
}

// Songs whose carrier link is drawn on the wrong field: the check fails
// every time and a compaction does not mend it.
void damage(const QString &path)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    db.deleteRelation(QStringLiteral("Rel_CD2Song"));
    dao::Relation r(QStringLiteral("Rel_CD2Song"), QStringLiteral("CdInfo"), QStringLiteral("Klanto"));
    r.appendField(QStringLiteral("SerieNR"), QStringLiteral("Lied"));
    db.appendRelation(r);
    db.close();
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A later start of the program: the settings stay, the process state goes.
void nextProcess()
{
    CloseCatalogus();
    CatalogusFile.clear();
    CatalogusPath.clear();
}

// Answers Yes to the first question, after doing `meanwhile` (another program
// at work while the user reads it); OK to everything else.
class WhileAsked final : public platform::MessageHandler {
public:
    explicit WhileAsked(std::function<void()> meanwhile)
        : meanwhile_(std::move(meanwhile)), previous_(&platform::messageHandler())
    {
        platform::setMessageHandler(this);
    }
    ~WhileAsked() override { platform::setMessageHandler(previous_); }
    int message(const platform::MessageRequest &request) override
    {
        asked << request;
        if (!meanwhile_)
            return platform::vbOK;
        std::exchange(meanwhile_, {})();
        return platform::vbYes;
    }
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
    QList<platform::MessageRequest> asked;

private:
    std::function<void()> meanwhile_;
    platform::MessageHandler *previous_;
};

// A catalogue with carriers, as a user's catalogue copied from a backup.
QString catalogueWithCarriers(const QString &fileName, const QString &folder, int carriers)
{
    const QString path = newCatalogue(fileName, folder);
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    db.execute(QStringLiteral("INSERT INTO Types(TypeNR, TypeText) VALUES(0, 'CD')"));
    db.execute(QStringLiteral("INSERT INTO Plaatsen(PlaatsNR, PlaatsText) VALUES(0, '?')"));
    for (int c = 0; c < carriers; ++c)
        db.execute(QStringLiteral("INSERT INTO CdInfo(SerieNR, Titel, TypeNR, PlaatsNR) VALUES(?, ?, 0, 0)"),
                   {QStringLiteral("B-%1").arg(c), QStringLiteral("Titel %1").arg(c)});
    db.close();
    return path;
}

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    QString program_;
    QString data_;
    QString work_;

private slots:
    void initTestCase()
    {
        initProcess();
        mwfix::openLanguageFile();
        TaalNr = 0;
    }

    void init()
    {
        freshState();
        answers_.clear();
        program_ = fakeProgramFolder();
        data_ = testsupport::environment().newFolder(QStringLiteral("data"));
        work_ = testsupport::environment().newFolder(QStringLiteral("work"));
    }

    void cleanup()
    {
        const QString missed = mwfix::takeMissedTexts();
        freshState();
        // Every text the window asked for exists in the language in force.
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
    }

    void commandLineForms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("repair");
        QTest::addColumn<QString>("repairTarget");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("badQuote");
        QTest::newRow("repair, path with blanks") << QStringList{"repair:", "/a b/c d.klt"} << true << "/a b/c d.klt"
                                                  << "" << false;
        QTest::newRow("repair, quoted path") << QStringList{"repair:", "\"/a b/c.klt\""} << true << "/a b/c.klt" << ""
                                             << false;
        QTest::newRow("repair, no blank") << QStringList{"repair:/a.klt"} << true << "/a.klt" << "" << false;
        // A file name is used as given: a blank at its end is part of it.
        QTest::newRow("repair, name ending in a blank") << QStringList{"repair:", "/a b/c.klt "} << true << "/a b/c.klt "
                                                        << "" << false;
        QTest::newRow("repair, quoted name ending in a blank") << QStringList{"repair:", "\"/a/c.klt \""} << true
                                                               << "/a/c.klt " << "" << false;
        QTest::newRow("repair, blank after the closing quote") << QStringList{"repair:", "\"/a.klt\" "} << true << "/a.klt"
                                                               << "" << false;
        QTest::newRow("repair, nothing named") << QStringList{"repair:"} << true << "" << "" << false;
        QTest::newRow("repair, a lone quote") << QStringList{"repair:", "\""} << true << "" << "" << false;
        // A quote that opens the name and never closes: no character of the name goes in place of
        // the closing quote (that would name, and repair, another file); the name is used as given.
        QTest::newRow("repair, quote opened, not closed") << QStringList{"repair:", "\"/a/q.klt"} << true
                                                          << "\"/a/q.klt" << "" << false;
        QTest::newRow("repair, quote opened, not closed, blank last") << QStringList{"repair:", "\"/a/q.klt "} << true
                                                                      << "\"/a/q.klt " << "" << false;
        QTest::newRow("Repair: is a name") << QStringList{"Repair:", "/a.klt"} << false << "" << "Repair: /a.klt"
                                           << false;
        QTest::newRow("path with blanks") << QStringList{"/a", "b/c.klt"} << false << "" << "/a b/c.klt" << false;
        QTest::newRow("quoted path") << QStringList{"\"/a b/c.klt\""} << false << "" << "/a b/c.klt" << false;
        QTest::newRow("quoted path ending in a blank") << QStringList{"\"/a b/c.klt \""} << false << "" << "/a b/c.klt "
                                                       << false;
        QTest::newRow("quote in the middle") << QStringList{"/a\"b.klt"} << false << "" << "/a\"b.klt" << true;
        QTest::newRow("quote opened, not closed") << QStringList{"\"/a.klt"} << false << "" << "/a.klt" << true;
        QTest::newRow("quote last, none first") << QStringList{"/a/b.klt\""} << false << "" << "/a/b.klt\"" << true;
    }
    void commandLineForms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, repair);
        const QString line = JoinedCommandLine(arguments);
        const std::optional<QString> target = RepairTarget(line);
        QCOMPARE(target.has_value(), repair);
        if (repair) {
            QTEST(*target, "repairTarget");
            return;
        }
        const CommandLineCatalogue c = CatalogueOnCommandLine(line);
        QTEST(c.name, "name");
        QTEST(c.badQuote, "badQuote");
    }

    void repairRun_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("path with blanks") << "repair: %1";
        QTest::newRow("quoted path") << "repair: \"%1\"";
        QTest::newRow("relative to the start folder") << "repair:  %2";
    }
    void repairRun()
    {
        QFETCH(QString, form);
        const QString folder = work_ + QStringLiteral("/my catalogues");
        const QString path = newCatalogue(QStringLiteral("Best and Worst.klt"), folder);
        const ino_t before = inodeOf(path);
        setReg(QStringLiteral("W1"), QStringLiteral("1234"), kKey + QStringLiteral("\\tab1"));

        Program p(fill(form, path, QStringLiteral("my catalogues/Best and Worst.klt")), program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(0));

        // Compacted in place: a program that has it open keeps the one file.
        QCOMPARE(inodeOf(path), before);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Klanto.~$~")));
        QVERIFY(!p.window().isVisible());
        QVERIFY(!IsCatalogusOpen());
        QVERIFY(p.start().unloaded());
        // The stored layout is not overwritten by a window that never showed it.
        QCOMPARE(reg(QStringLiteral("W1"), kKey + QStringLiteral("\\tab1")), QStringLiteral("1234"));
        QVERIFY(reg(QStringLiteral("Left")).isEmpty());
        QVERIFY(reg(QStringLiteral("LastFile")).isEmpty());
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    // "repair:" with a name that ends in a blank repairs that file, never
    // its namesake without the blank.
    void repairRunOfANameEndingInABlank()
    {
        const QString path = catalogueWithCarriers(QStringLiteral("Ends in a blank.klt "), work_, 20);
        const QString twin = catalogueWithCarriers(QStringLiteral("Ends in a blank.klt"), work_, 3);
        {
            // Room set free: the repair changes the file it compacts.
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
            db.execute(QStringLiteral("DELETE FROM CdInfo WHERE rowid > 2"));
            db.close();
        }
        const QByteArray bytes = contentOf(path);
        const QByteArray twinBytes = contentOf(twin);

        Program p(QStringLiteral("repair: ") + path, program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(0));
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QVERIFY2(contentOf(path) != bytes, "the file named was not compacted");
        QCOMPARE(contentOf(twin), twinBytes);
        QCOMPARE(QDir(work_).entryList(QDir::Files),
                 QStringList({QStringLiteral("Ends in a blank.klt"), QStringLiteral("Ends in a blank.klt ")}));
    }

    // A repair run that leaves the catalogue unfit to be opened ends with failure and says so.
    void repairRunOfUnfitCatalogue()
    {
        const QString path = newCatalogue(QStringLiteral("No types.klt"), work_);
        {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
            db.execute(QStringLiteral("DROP TABLE \"Types\""));
            db.close();
        }
        Program p(QStringLiteral("repair: ") + path, program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(1));
        QCOMPARE(answers_.messages().size(), 1);
        QVERIFY2(answers_.texts().first().startsWith(t(351)), qPrintable(answers_.texts().first()));
        QVERIFY(!IsCatalogusOpen());
    }

    // A catalogue file with other names (hard links) is not repaired: the
    // engine's journal would be known under one name only. Nothing is
    // written; the user is told why and what to do; both names open with
    // every row.
    void repairRunOfAHardLinkedCatalogue()
    {
        const QString path = catalogueWithCarriers(QStringLiteral("Linked.klt"), work_, 30);
        QVERIFY(QDir(work_).mkpath(QStringLiteral("other")));
        const QString other = work_ + QStringLiteral("/other/alias.klt");
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
            db.execute(QStringLiteral("DELETE FROM CdInfo WHERE rowid > 3"));
            db.close();
        }
        const QByteArray bytes = contentOf(path);

        Program p(QStringLiteral("repair: ") + path, program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(1));

        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({2401, 2402, 2403}) + QStringLiteral("\n\n")
                                               + QFileInfo(path).canonicalFilePath()});
        QCOMPARE(contentOf(path), bytes);
        QCOMPARE(QDir(work_).entryList(QDir::Files), QStringList{QStringLiteral("Linked.klt")});
        for (const QString &name : {path, other}) {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(name);
            QCOMPARE(db.openTable(QStringLiteral("CdInfo")).recordCount(), 3);
            db.close();
        }
    }

    // A damaged catalogue with other names cannot be repaired: the start
    // refuses first and writes nothing, no copy kept aside of a file never
    // touched, and no word of one.
    void damagedHardLinkedCatalogueAtTheStart()
    {
        const QString path = newCatalogue(QStringLiteral("Damaged.klt"), work_);
        damage(path);
        QVERIFY(QDir(work_).mkpath(QStringLiteral("other")));
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(work_ + QStringLiteral("/other/alias.klt")).constData()), 0);
        setReg(QStringLiteral("LastFile"), path);
        const QByteArray bytes = contentOf(path);

        Program p(QString(), program_, data_);
        QCOMPARE(p.run(), std::optional<int>(1));

        QCOMPARE(contentOf(path), bytes);
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(QDir(work_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({QStringLiteral("Damaged.klt"), QStringLiteral("other")}));
        QCOMPARE(answers_.texts(),
                 QStringList({GetTaalTekst({2401, 2402, 2403}) + QStringLiteral("\n\n") + QFileInfo(path).canonicalFilePath(),
                              t(351)}));
    }

    // The catalogue to open is held by another program: it is in use, not
    // damaged. The start says so, copies and repairs nothing, and ends.
    void busyCatalogueAtTheStart_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("rollback"); // a rollback journal, not a log
        QTest::addColumn<QStringList>("held"); // what the other program runs before the start
        QTest::newRow("healthy, held exclusively, rollback journal") << false << true << QStringList{"BEGIN EXCLUSIVE"};
        QTest::newRow("damaged, being written, rollback journal")
            << true << true << QStringList{"BEGIN IMMEDIATE", "UPDATE CdInfo SET Prijs = 5700"};
        QTest::newRow("damaged, open with a read under way, log")
            << true << false << QStringList{"BEGIN", "SELECT count(*) FROM CdInfo"};
    }
    void busyCatalogueAtTheStart()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, rollback);
        QFETCH(QStringList, held);
        const QString path = catalogueWithCarriers(QStringLiteral("Busy.klt"), work_, 30);
        if (damaged)
            damage(path);
        if (rollback) {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        setReg(QStringLiteral("LastFile"), path);
        const QByteArray bytes = contentOf(path);
        const QStringList files = QDir(work_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

        QProcess other;
        auto answer = [&] {
            while (!other.canReadLine() && other.waitForReadyRead(10000)) {
            }
            return other.readLine().trimmed();
        };
        other.start(QStringLiteral(DB_HOLDER), {path, QStringLiteral("sql")});
        QCOMPARE(answer(), QByteArray("ready"));
        for (const QString &sql : held) {
            other.write(sql.toUtf8() + '\n');
            QCOMPARE(answer().left(2), QByteArray("ok"));
        }

        std::optional<int> code;
        {
            Program p(QString(), program_, data_);
            code = p.run();
            QVERIFY(!p.window().isVisible());
        }
        const QStringList filesMeanwhile =
            QDir(work_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        other.write("ROLLBACK\nstop\n");
        QCOMPARE(answer(), QByteArray("ok"));
        QVERIFY(other.waitForFinished(10000));

        QCOMPARE(code, std::optional<int>(1));
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({2500, 2501, 2502}) + QStringLiteral("\n\n") + path});
        // Nothing copied, nothing repaired.
        QCOMPARE(contentOf(path), bytes);
        for (const QString &name : filesMeanwhile)
            QVERIFY2(!name.contains(QLatin1String(".damaged-")) && !name.startsWith(QLatin1String("Klanto.~$~")),
                     qPrintable(name));
        QCOMPARE(QDir(work_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), files);
    }

    // "repair:" with a file that is not there names it and says so.
    void repairRunOfAMissingFile()
    {
        Program p(QStringLiteral("repair: nothere.klt"), program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(1));
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({351, 2404}) + QStringLiteral("\n\n")
                                               + QDir(work_).absoluteFilePath(QStringLiteral("nothere.klt"))});
        QVERIFY(QDir(work_).entryList(QDir::Files).isEmpty());
        QVERIFY(!IsCatalogusOpen());
    }

    // A repair run speaks the stored interface language, as the window does:
    // refused because another SQLite program is writing the catalogue, or
    // leaving a catalogue still unfit.
    void repairRunSpeaksTheStoredLanguage_data()
    {
        QTest::addColumn<int>("taal");
        QTest::addColumn<bool>("held");
        QTest::newRow("French, held by another program") << 1 << true;
        QTest::newRow("English, still unfit") << 2 << false;
        QTest::newRow("German, held by another program") << 3 << true;
    }
    void repairRunSpeaksTheStoredLanguage()
    {
        QFETCH(int, taal);
        QFETCH(bool, held);
        const QString path = newCatalogue(QStringLiteral("Held.klt"), work_);
        if (!held) {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
            db.execute(QStringLiteral("DROP TABLE \"Types\""));
            db.close();
        }
        const ino_t before = inodeOf(path);
        setReg(QStringLiteral("Taal"), QString::number(taal), QStringLiteral("Software\\Quarn"));
        QProcess other;
        auto answer = [&] {
            while (!other.canReadLine() && other.waitForReadyRead(10000)) {
            }
            return other.readLine().trimmed();
        };
        if (held) {
            other.start(QStringLiteral(DB_HOLDER), {path, QStringLiteral("sql")});
            QCOMPARE(answer(), QByteArray("ready"));
            other.write("BEGIN IMMEDIATE\n");
            QCOMPARE(answer(), QByteArray("ok"));
        }

        Program p(QStringLiteral("repair: ") + path, program_, data_, work_);
        QCOMPARE(p.run(), std::optional<int>(1));
        if (held) {
            other.write("COMMIT\nstop\n");
            QCOMPARE(answer(), QByteArray("ok"));
            QVERIFY(other.waitForFinished(10000));
        }

        TaalNr = taal;
        QCOMPARE(answers_.texts().size(), 1);
        QVERIFY2(answers_.texts().first().startsWith(t(held ? 218 : 351)), qPrintable(answers_.texts().first()));
        if (held)
            QCOMPARE(inodeOf(path), before);
        QVERIFY(!IsCatalogusOpen());
    }

    void capitalRepairIsNoRepairRun()
    {
        const QString remembered = newCatalogue(QStringLiteral("Remembered.klt"), work_);
        const QString target = newCatalogue(QStringLiteral("Target.klt"), work_);
        const ino_t before = inodeOf(target);
        setReg(QStringLiteral("LastFile"), remembered);
        // Its title in the user's language, as every message of the start.
        setReg(QStringLiteral("Taal"), QStringLiteral("2"), QStringLiteral("Software\\Quarn"));

        const QString line = QStringLiteral("Repair: ") + target;
        Program p(line, program_, data_, work_);
        QCOMPARE(p.run(), std::nullopt);

        QCOMPARE(inodeOf(target), before);
        QCOMPARE(CatalogusPath, remembered);
        QCOMPARE(answers_.messages().size(), 1);
        QCOMPARE(answers_.messages().first().text, line);
        QCOMPARE(answers_.messages().first().title, QStringLiteral("Error"));
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("form"); // %1 the wanted catalogue's path, %2 relative to the start folder
        QTest::addColumn<bool>("fromOwnFolder");
        QTest::addColumn<bool>("opensWanted");
        QTest::addColumn<QString>("message"); // "" none, "204" bad quote, "Fout" refused name
        QTest::newRow("full path") << "%1" << false << true << "";
        QTest::newRow("full path in quotes") << "\"%1\"" << false << true << "";
        QTest::newRow("relative path with a folder") << "%2" << false << true << "";
        QTest::newRow("bare name in the start folder") << "Wanted one.klt" << true << true << "";
        QTest::newRow("quote in the middle") << "%1\"x" << false << false << "204";
        QTest::newRow("file that does not exist") << "%1.gone" << false << false << "Fout";
    }
    void commandLine()
    {
        QFETCH(QString, form);
        QFETCH(bool, fromOwnFolder);
        QFETCH(bool, opensWanted);
        QFETCH(QString, message);
        const QString wanted = newCatalogue(QStringLiteral("Wanted one.klt"), work_ + QStringLiteral("/sub dir"));
        const QString remembered = newCatalogue(QStringLiteral("Remembered.klt"), work_);
        setReg(QStringLiteral("LastFile"), remembered);
        setReg(QStringLiteral("Taal"), QStringLiteral("0"), QStringLiteral("Software\\Quarn"));
        const QString line = fill(form, wanted, QStringLiteral("sub dir/Wanted one.klt"));
        const QString text204 = t(204) + QLatin1Char(' ') + line;

        Program p(line, program_, data_, fromOwnFolder ? work_ + QStringLiteral("/sub dir") : work_);
        QCOMPARE(p.run(), std::nullopt);

        QCOMPARE(CatalogusPath, opensWanted ? wanted : remembered);
        QVERIFY(p.window().isVisible());
        if (message.isEmpty()) {
            QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        } else {
            QCOMPARE(answers_.messages().size(), 1);
            const platform::MessageRequest &m = answers_.messages().first();
            QCOMPARE(m.text, message == QLatin1String("204") ? text204 : line);
            QCOMPARE(m.title, message == QLatin1String("Fout") ? QStringLiteral("Fout") : QString());
        }
    }

    void commandLineIgnoredOnReload()
    {
        const QString named = newCatalogue(QStringLiteral("Named.klt"), work_);
        const QString recent = newCatalogue(QStringLiteral("Recent.klt"), work_);
        const QString opened = newCatalogue(QStringLiteral("Opened.klt"), work_);
        Program p(named, program_, data_, work_);
        QCOMPARE(p.run(), std::nullopt);
        QCOMPARE(CatalogusPath, named);
        QVERIFY(p.start().commandLineHandled());

        p.start().LastFiles_Click(recent);
        QCOMPARE(CatalogusPath, recent);
        p.files.enqueue(opened);
        p.start().Openen_Click();
        QCOMPARE(CatalogusPath, opened);
        QCOMPARE(reg(QStringLiteral("LastFile0")), opened);
        QCOMPARE(reg(QStringLiteral("LastFile1")), recent);
        QCOMPARE(reg(QStringLiteral("LastFile2")), named);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    void rememberedCatalogueMissing_data()
    {
        QTest::addColumn<bool>("defaultExists");
        QTest::newRow("default catalogue in the data folder") << true;
        QTest::newRow("no default catalogue either") << false;
    }
    void rememberedCatalogueMissing()
    {
        QFETCH(bool, defaultExists);
        const QString gone = newCatalogue(QStringLiteral("Gone.klt"), work_);
        setReg(QStringLiteral("LastFile"), gone);
        QFile::remove(gone);
        const QString fallback = QDir(data_).filePath(QStringLiteral("Klanto.klt"));
        setReg(QStringLiteral("Taal"), QStringLiteral("0"), QStringLiteral("Software\\Quarn"));
        if (defaultExists)
            newCatalogue(QStringLiteral("Klanto.klt"), data_);
        const QString question = QStringLiteral("Klanto.klt: ") + t(319) + QChar(13) + t(320);
        if (!defaultExists)
            answers_.answer(platform::vbYes);

        Program p(QString(), program_, data_);
        QCOMPARE(p.run(), std::nullopt);

        QCOMPARE(CatalogusPath, fallback);
        QVERIFY(QFile::exists(fallback));
        if (defaultExists) {
            QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        } else {
            QCOMPARE(answers_.texts(), QStringList{question});
            QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNo | platform::vbQuestion));
            QCOMPARE(answers_.messages().first().title, t(137));
        }
    }

    // The question was about a missing file: a catalogue that appeared while
    // it was open (a second start answered first, a copy from a backup) is
    // opened as it is, never emptied.
    void catalogueAppearsWhileAsked()
    {
        const QString gone = newCatalogue(QStringLiteral("Gone.klt"), work_);
        setReg(QStringLiteral("LastFile"), gone);
        QFile::remove(gone);
        const QString backup = catalogueWithCarriers(QStringLiteral("Backup.klt"), work_, 25);
        const QString asked = QDir(data_).filePath(QStringLiteral("Klanto.klt"));

        Program p(QString(), program_, data_);
        WhileAsked user([&] { QVERIFY(QFile::copy(backup, asked)); });
        QCOMPARE(p.run(), std::nullopt);

        QCOMPARE(user.asked.size(), 1);
        QVERIFY2(user.asked.first().text.startsWith(QStringLiteral("Klanto.klt: ")), qPrintable(user.asked.first().text));
        QCOMPARE(CatalogusPath, asked);
        QVERIFY(IsCatalogusOpen());
        CloseCatalogus();
        QCOMPARE(mwfix::carriersIn(asked), 25);
    }

    // The start speaks the user's language from its first message on: the
    // stored one, or on a first start the desktop's. The question whether to
    // create the missing catalogue is a question, not an error.
    void missingCatalogueAskedInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("stored"); // the stored language, empty on a first start
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<int>("taal");
        QTest::newRow("English stored, Dutch desktop") << "2" << QByteArray("nl_NL.UTF-8") << 2;
        QTest::newRow("German stored") << "3" << QByteArray("en_GB.UTF-8") << 3;
        QTest::newRow("first start, English desktop") << "" << QByteArray("en_GB.UTF-8") << 2;
        QTest::newRow("first start, French desktop") << "" << QByteArray("fr_FR.UTF-8") << 1;
        QTest::newRow("Dutch stored") << "0" << QByteArray("en_GB.UTF-8") << 0;
    }
    void missingCatalogueAskedInTheUsersLanguage()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, desktop);
        QFETCH(int, taal);
        if (!stored.isEmpty())
            setReg(QStringLiteral("Taal"), stored, QStringLiteral("Software\\Quarn"));
        const QByteArray language = qgetenv("LANGUAGE");
        qputenv("LANGUAGE", desktop);
        answers_.answer(platform::vbYes);
        Program p(QString(), program_, data_);
        const std::optional<int> ended = p.run();
        qputenv("LANGUAGE", language);
        QCOMPARE(ended, std::nullopt);

        TaalNr = taal;
        QCOMPARE(answers_.texts(), QStringList{QStringLiteral("Klanto.klt: ") + t(319) + QChar(13) + t(320)});
        QCOMPARE(answers_.messages().first().style, unsigned(platform::vbYesNo | platform::vbQuestion));
        QCOMPARE(answers_.messages().first().title, t(137));
    }

    void relativeRememberedCatalogue()
    {
        // Read from the folder current when the start takes it, before the
        // data-folder rule enters the catalogue's folder.
        const QString path = newCatalogue(QStringLiteral("Nested.klt"), program_ + QStringLiteral("/sub dir"));
        setReg(QStringLiteral("LastFile"), QStringLiteral("sub dir/Nested.klt"));

        Program p(QString(), program_, data_);
        QCOMPARE(p.run(), std::nullopt);
        QCOMPARE(CatalogusPath, path);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
    }

    void missingCatalogueRefused_data()
    {
        QTest::addColumn<bool>("choosesOne");
        QTest::newRow("No, then the dialog cancelled: the program ends") << false;
        QTest::newRow("No, then a catalogue chosen: it opens") << true;
    }
    void missingCatalogueRefused()
    {
        QFETCH(bool, choosesOne);
        const QString chosen = newCatalogue(QStringLiteral("Chosen.klt"), work_);
        answers_.answer(platform::vbNo);

        Program p(QString(), program_, data_);
        if (choosesOne)
            p.files.enqueue(chosen);
        const std::optional<int> ended = p.run();

        QCOMPARE(p.dialogs, QList<CatalogueDialog>{CatalogueDialog::Open});
        QVERIFY(!QFile::exists(QDir(data_).filePath(QStringLiteral("Klanto.klt"))));
        if (choosesOne) {
            QCOMPARE(ended, std::nullopt);
            QCOMPARE(CatalogusPath, chosen);
            QVERIFY(p.window().isVisible());
            QCOMPARE(answers_.messages().size(), 1);
            QCOMPARE(reg(QStringLiteral("LastFile0")), chosen);
        } else {
            QCOMPARE(ended, std::optional<int>(1));
            QVERIFY(!IsCatalogusOpen());
            QVERIFY(!p.window().isVisible());
            QCOMPARE(answers_.texts().size(), 2);
            QCOMPARE(answers_.texts().at(1), GetTaalTekst({75, 76}));
            QVERIFY(reg(QStringLiteral("Left")).isEmpty());
        }
    }

    void damagedCatalogueStaysBad()
    {
        const QString path = newCatalogue(QStringLiteral("Damaged.klt"), work_);
        damage(path);
        setReg(QStringLiteral("LastFile"), path);
        // Told in the user's language, though the window never got to its language step.
        setReg(QStringLiteral("Taal"), QStringLiteral("2"), QStringLiteral("Software\\Quarn"));
        const ino_t before = inodeOf(path);
        const QByteArray bytes = contentOf(path);

        Program p(QString(), program_, data_);
        QCOMPARE(p.run(), std::optional<int>(1));
        TaalNr = 2;

        QVERIFY2(contentOf(path) != bytes, "the catalogue was not compacted");
        QCOMPARE(inodeOf(path), before);
        QVERIFY(!IsCatalogusOpen());
        QVERIFY(!p.window().isVisible());
        QVERIFY(reg(QStringLiteral("Left")).isEmpty());
        // The compaction was not asked for: the file as it was stays beside
        // it, and the user is told where.
        const QStringList aside = QDir(work_).entryList({QStringLiteral("Damaged.klt.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contentOf(QDir(work_).absoluteFilePath(aside.first())), bytes);
        QCOMPARE(answers_.texts(),
                 QStringList{t(351) + QLatin1Char(' ') + t(2137) + QLatin1Char(' ') + QDir(work_).absoluteFilePath(aside.first())});
    }

    // Every start keeps a copy of the damaged catalogue; only the last few stay.
    void damagedCatalogueKeepsItsLastCopies()
    {
        const QString path = newCatalogue(QStringLiteral("Damaged.klt"), work_);
        damage(path);
        QStringList told;
        for (int start = 0; start < 5; ++start) {
            setReg(QStringLiteral("LastFile"), path);
            answers_.clear();
            {
                Program p(QString(), program_, data_);
                QCOMPARE(p.run(), std::optional<int>(1));
            }
            QCOMPARE(answers_.texts().size(), 1);
            told << answers_.texts().first().section(QLatin1Char(' '), -1);
            nextProcess();
        }
        QStringList kept = QDir(work_).entryList({QStringLiteral("Damaged.klt.damaged-*")}, QDir::Files, QDir::Name);
        for (QString &name : kept)
            name = QDir(work_).absoluteFilePath(name);
        QCOMPARE(kept, told.mid(2));
    }

    // A pipe under the catalogue's name would hold the start for good.
    void catalogueThatIsAPipe()
    {
        const QString path = QDir(work_).absoluteFilePath(QStringLiteral("Pipe.klt"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        setReg(QStringLiteral("LastFile"), path);
        ::alarm(30); // a start that waited on the pipe ends the test here
        std::optional<int> code;
        {
            Program p(QString(), program_, data_);
            code = p.run();
        }
        ::alarm(0);
        QCOMPARE(code, std::optional<int>(1));
        QCOMPARE(answers_.texts(), QStringList{t(2139) + QLatin1Char(' ') + path});
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(QDir(work_).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("Pipe.klt")});
    }

    // Without the copy of the original nothing is compacted, and the user is
    // told why: the disk is full.
    void damagedCatalogueWithoutRoomForItsCopy()
    {
        const QString path = newCatalogue(QStringLiteral("Damaged.klt"), work_);
        damage(path);
        setReg(QStringLiteral("LastFile"), path);
        const ino_t before = inodeOf(path);
        const QByteArray bytes = contentOf(path);

        std::optional<int> code;
        {
            // Files may grow to a fraction of the catalogue: its copy cannot be written.
            Program p(QString(), program_, data_);
            const testsupport::FileSizeLimit limit(bytes.size() / 4);
            code = p.run();
            QVERIFY(!p.window().isVisible());
        }
        QCOMPARE(code, std::optional<int>(1));
        QCOMPARE(inodeOf(path), before);
        QCOMPARE(contentOf(path), bytes);
        // Told as a full disk, as every want of room.
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({82, 2202}) + QLatin1Char(' ') + path});
        QCOMPARE(QDir(work_).entryList(QDir::Files), QStringList{QStringLiteral("Damaged.klt")});
        QVERIFY(!IsCatalogusOpen());
    }

    // Files may grow less than the engine's shared memory of the log: the
    // check cannot even open the catalogue. That is a want of room, told as a
    // full disk; nothing is copied or repaired, and nothing is left beside it.
    void noRoomForTheLogAtTheStart()
    {
        const QString path = catalogueWithCarriers(QStringLiteral("Whole.klt"), work_, 30);
        setReg(QStringLiteral("LastFile"), path);
        const QByteArray bytes = contentOf(path);
        std::optional<int> code;
        {
            Program p(QString(), program_, data_);
            const testsupport::FileSizeLimit limit(20000);
            code = p.run();
            QVERIFY(!p.window().isVisible());
        }
        QCOMPARE(code, std::optional<int>(1));
        QCOMPARE(QDir(work_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Whole.klt")});
        QCOMPARE(answers_.texts(), QStringList{t(2202) + QStringLiteral("\n\n") + path});
        QCOMPARE(contentOf(path), bytes);
        QVERIFY(!IsCatalogusOpen());
    }

    void firstAndSecondStart()
    {
        const QString path = QDir(data_).filePath(QStringLiteral("Klanto.klt"));
        answers_.answer(platform::vbYes);
        {
            Program first(QString(), program_, data_);
            QCOMPARE(first.run(), std::nullopt);
            QCOMPARE(answers_.texts().size(), 1);
            QVERIFY(answers_.texts().first().startsWith(QStringLiteral("Klanto.klt: ")));

            QVERIFY(IsCatalogusOpen());
            QCOMPARE(CatalogusPath, path);
            FRMKlanto &w = first.window();
            QVERIFY(w.isVisible());
            QVERIFY(w.windowTitle().endsWith(path));
            QCOMPARE(w.Soorten->text(0, 0), QStringLiteral("CD"));
            QCOMPARE(w.Plaatsen->text(0, 0), QStringLiteral("?"));
            QCOMPARE(w.Titels->rowCount(), 0);
            QCOMPARE(w.Titels->columnCount(), 12);
            QCOMPARE(reg(QStringLiteral("LastFile")), path);
            QCOMPARE(reg(QStringLiteral("LastFile0")), path);
            QVERIFY(w.LastFiles[0]->isVisible());
            QVERIFY(w.Temp01->isVisible());
            QVERIFY(w.KLT->isVisible());

            w.close();
            QVERIFY(first.start().unloaded());
            QVERIFY(!IsCatalogusOpen());
            QVERIFY(!reg(QStringLiteral("Width")).isEmpty());
            QCOMPARE(reg(QStringLiteral("W1"), kKey + QStringLiteral("\\tab2")), QStringLiteral("3700"));
        }

        nextProcess();
        answers_.clear();
        Program second(QString(), program_, data_);
        QCOMPARE(second.run(), std::nullopt);
        QVERIFY2(answers_.messages().isEmpty(), qPrintable(answers_.texts().join(" | ")));
        QCOMPARE(CatalogusPath, path);
        QVERIFY(second.window().isVisible());
    }
};

PLATORIX_TEST_MAIN(TestStartUp)
#include "tst_mw_start_up.moc"
