// Files the user names that are no regular files: a FIFO (which blocks the
// reader for good), a link to one, a link to /dev/zero (which never ends).
// Each is refused at once with a message, and nothing changes. The same for
// the files the program itself reads and writes in the user's folders: a
// settings file is told once and taken for absent, and none is replaced.

#include "exchange/catalogue_import.h"
#include "exchange/frm_log.h"
#include "exchange/imports.h"
#include "linvo/linvo_module.h"
#include "main_window/desktop_shortcut.h"
#include "main_window/file_association.h"
#include "main_window/frm_klanto.h"
#include "platform/registry/registry_store.h"
#include "shared/deployment.h"
#include "shared/regkeys.h"
#include "platform/ui/program_end.h"
#include "shared/taal.h"
#include "shared/taal_file.h"
#include "tests/main_window/fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A refusal that waited for good would hold the test: it ends the process instead.
class Watchdog {
public:
    Watchdog() { ::alarm(30); }
    ~Watchdog() { ::alarm(0); }
};

struct Ended {
    int code;
};

// Where a dangling link made by makeSpecial leads: a file that is not there.
QString danglingTarget(const QString &folder, const QString &name)
{
    QDir().mkpath(folder + QStringLiteral("/elsewhere"));
    return folder + QStringLiteral("/elsewhere/") + name;
}

// name in folder made the special file kind stands for; its path.
QString makeSpecial(const QString &folder, const QString &name, const QString &kind)
{
    const QString path = folder + QLatin1Char('/') + name;
    const QString fifo = folder + QStringLiteral("/pipe");
    if (kind == QLatin1String("fifo") || kind == QLatin1String("link to a fifo")) {
        if (::mkfifo(QFile::encodeName(kind == QLatin1String("fifo") ? path : fifo).constData(), 0600) != 0)
            qFatal("mkfifo failed");
    }
    if (kind == QLatin1String("link to a fifo"))
        QFile::link(fifo, path);
    else if (kind == QLatin1String("dangling link"))
        QFile::link(danglingTarget(folder, name), path);
    else if (kind == QLatin1String("link to /dev/zero"))
        QFile::link(QStringLiteral("/dev/zero"), path);
    return path;
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fifo", "link to a fifo", "link to /dev/zero"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

QStringList songsOfCatalogue()
{
    QStringList songs;
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"SerieNR\", \"Zijde\", \"NR\" FROM \"Klanto\" ORDER BY 1, 2, 3"));
    for (; !rs.eof(); rs.moveNext())
        songs << rs.value(0).toString() + QLatin1Char('|') + rs.value(1).toString() + QLatin1Char('|') + rs.value(2).toString();
    return songs;
}

} // namespace

class TestNotRegularFiles : public QObject {
    Q_OBJECT

    testsupport::ScriptedAnswerer answers_;
    QString folder_;

private slots:
    void initTestCase() { platform::setProgramEndHandler([](int code) { throw Ended{code}; }); }

    void init()
    {
        answers_.clear();
        folder_ = testsupport::environment().newFolder(QStringLiteral("special"));
    }

    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    // Every import of the chooser: comma-separated text, workbooks, another catalogue.
    void imports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        for (const char *name : {"songs.csv", "book.xlsx", "book.ods", "book.xls", "other.klt"})
            for (const char *kind : {"fifo", "link to a fifo", "link to /dev/zero"})
                QTest::addRow("%s, %s", name, kind) << QString::fromLatin1(kind) << QString::fromLatin1(name);
    }
    void imports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        mwfix::openLanguageFile();
        TaalNr = 2;
        FRMKlanto w;
        mwfix::Catalogue c(QStringLiteral("Cat"));
        mwfix::buildSample(c);
        mwfix::show(w, c, 2);
        const QStringList before = songsOfCatalogue();
        const QStringList filesBefore = QDir::current().entryList(QDir::Files);
        const QString path = makeSpecial(folder_, name, kind);
        {
            const Watchdog watchdog;
            if (name.endsWith(QLatin1String(".csv")))
                ImportCsv(path);
            else if (name.endsWith(QLatin1String(".klt")))
                ImportMdb(path);
            else
                ImportXls(path);
        }
        QCOMPARE(answers_.texts(), QStringList{GetTaalTekst({kTextNotRegularFile}) + QLatin1Char(' ') + path});
        QVERIFY(GetTaalTekst({kTextNotRegularFile}) != QStringLiteral("Geen gewoon bestand:"));
        QCOMPARE(songsOfCatalogue(), before);
        QCOMPARE(QDir::current().entryList(QDir::Files), filesBefore);
        CloseCatalogus();
        TaalNr = 0;
    }

    // The language file, as the translation editor and the catalogue
    // program open it: a refusal, and the program ends.
    void languageFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("Linvo.lnv is not a regular file!!");
        for (const char *kind : {"fifo", "link to a fifo", "link to /dev/zero"})
            QTest::addRow("editor, %s", kind) << QString::fromLatin1(kind) << true
                                              << QStringLiteral("Linvo.lnv is geen gewoon bestand!");
        QTest::newRow("catalogue program, fifo") << QStringLiteral("fifo") << false << refused;
        QTest::newRow("catalogue program, link to a fifo") << QStringLiteral("link to a fifo") << false << refused;
        QTest::newRow("catalogue program, link to /dev/zero") << QStringLiteral("link to /dev/zero") << false << refused;
    }
    void languageFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, editor);
        QFETCH(QString, message);
        QDir::setCurrent(folder_);
        qputenv("MDB", QFile::encodeName(folder_));
        makeSpecial(folder_, QString::fromLatin1(LinvoModule::kLanguageFileName), kind);
        bool ended = false;
        {
            const Watchdog watchdog;
            try {
                editor ? LinvoModule::OpenLinvoDatabase() : OpenTaalFile();
            } catch (const Ended &) {
                ended = true;
            }
        }
        qunsetenv("MDB");
        QVERIFY(ended);
        QCOMPARE(answers_.texts(), QStringList{message});
    }

    // The import log's viewer: what lies in the log's place is not read, nor
    // waited for; the entries the import kept are shown.
    void importLog_data() { addKinds(); }
    void importLog()
    {
        QFETCH(QString, kind);
        mwfix::openLanguageFile();
        const QString path = makeSpecial(folder_, QStringLiteral("Log.log"), kind);
        const Watchdog watchdog;
        FRMLog viewer(path, {QStringLiteral("kept by the import")});
        QCOMPARE(viewer.Text1->toPlainText(), QStringLiteral("\nkept by the import"));
    }

    // Every file the program opens in the user's folders by itself, each in
    // turn something else than a regular file: every reading and writing of
    // them runs (a test that waits for good is ended by the watchdog).
    void ownFilesInUserFolders_data()
    {
        QTest::addColumn<QString>("file"); // below the folder of the settings (config) or of the data (data)
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("settings"); // told once as a settings file taken for absent
        const struct {
            const char *file;
            bool settings;
        } files[] = {
            {"config/Quarn/HKEY_LOCAL_MACHINE.json", true},
            {"config/Quarn/HKEY_CLASSES_ROOT.json", true},
            {"config/Quarn/Platorix.ini", true},
            {"config/Quarn/HKEY_LOCAL_MACHINE.json.tmp", false},
            {"config/Quarn/HKEY_LOCAL_MACHINE.json.lock", false},
            {"config/user-dirs.dirs", false},
            {"data/mime/packages/platorix.xml", false},
            {"data/applications/platorix.desktop", false},
        };
        for (const auto &f : files)
            for (const char *kind : {"fifo", "link to a fifo", "link to /dev/zero"})
                QTest::addRow("%s, %s", f.file, kind) << QString::fromLatin1(f.file) << QString::fromLatin1(kind)
                                                      << f.settings;
        // A link that leads nowhere is followed by no open that may create a file.
        for (const char *file : {"config/Quarn/HKEY_LOCAL_MACHINE.json.lock", "config/Quarn/HKEY_CLASSES_ROOT.json.lock",
                                 "config/Quarn/HKEY_LOCAL_MACHINE.json.tmp"})
            QTest::addRow("%s, dangling link", file) << QString::fromLatin1(file) << QStringLiteral("dangling link") << false;
    }
    void ownFilesInUserFolders()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(bool, settings);
        mwfix::openLanguageFile();
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_ + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder_ + QStringLiteral("/data")));
        const QString path = folder_ + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        makeSpecial(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), kind);
        struct stat before {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);

        const FileTypeTarget target{QStringLiteral("/usr/bin/platorix"), folder_ + QStringLiteral("/data")};
        {
            const Watchdog watchdog;
            // As at start-up: what was met so far is told before the windows read the rest.
            TellRefusedSettingsFiles();
            for (int round = 0; round < 2; ++round) {
                GetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn"), QStringLiteral("Taal"));
                SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn"), QStringLiteral("Taal"), QStringLiteral("2"));
                GetRegValue(HKEY_CLASSES_ROOT, QStringLiteral(".klt"), QString());
                deployment::setting(QString::fromLatin1(deployment::kHomePage));
                IsFileTypeRegistered(target);
                RegisterFileType(target);
                DesktopFolder();
            }
        }
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("XDG_DATA_HOME", data);

        // Still what it was: nothing was written into it or put in its place.
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (kind == QLatin1String("dangling link"))
            QVERIFY(!QFileInfo::exists(danglingTarget(QFileInfo(path).absolutePath(), QFileInfo(path).fileName())));
        const QString notice = GetTaalTekst({kTextSettingsFileNotRegular}) + QLatin1Char(' ') + path + QLatin1Char('\n')
                               + GetTaalTekst({kTextSettingsFileNotRegular + 1});
        QCOMPARE(answers_.texts().count(notice), settings ? 1 : 0);
    }

    // The translation editor's import of Linvo.csv.
    void languageLines_data() { addKinds(); }
    void languageLines()
    {
        QFETCH(QString, kind);
        const QString csv = makeSpecial(folder_, QString::fromLatin1(LinvoModule::kCsvFileName), kind);
        const Watchdog watchdog;
        QVERIFY(!LinvoModule::ImportLinvoCsv(csv));
    }
};

PLATORIX_TEST_MAIN(TestNotRegularFiles)
#include "tst_not_regular_files.moc"
