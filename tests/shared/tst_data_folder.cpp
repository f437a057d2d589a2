/*
 * Tests how ChangeToDataFolder chooses the working folder from where a data file lies, the MDB and
 * QUARN environment variables and the Linvo or Platorix flavour, and how IsDataFileFound treats
 * hidden files and folders. The program-end handler is replaced by one that throws Ended, so a run
 * that would stop the program is caught and checked instead. Each row of the rule table builds its
 * own folders, places a file, sets the variables, runs the call and compares the current folder or
 * the texts shown.
 */
#include "platform/ui/program_end.h"
#include "shared/data_folder.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

namespace {

// Carries the exit code thrown by the test's program-end handler, so a run that would end the
// program unwinds back into the test.
struct Ended {
    int code;
};

// Answers only text number 335, so the single message expected when MDB is missing has a known
// wording; every other number gives nothing.
class MapSource : public TextSource {
public:
    std::optional<QString> text(int number, int) override
    {
        if (number == 335)
            return QStringLiteral("Cannot enter folder:");
        return std::nullopt;
    }
};

// Opening for writing creates an empty file, or empties an existing one, which is all the lookups
// need.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT

    QString start_, fileDir_, mdb_, quarn_;

private slots:
    // Installed once for every test in the class; cleanupTestCase removes it again.
    void initTestCase()
    {
        platform::setProgramEndHandler([](int code) { throw Ended{code}; });
    }
    void cleanupTestCase() { platform::setProgramEndHandler(nullptr); }

    // Each row says where the file is placed, how its name is given, the MDB and QUARN states, the
    // key in the folders map the current folder must end in, and whether the call ends the
    // program. Expected is not checked on rows that end.
    void rule_data()
    {
        QTest::addColumn<bool>("linvo");
        QTest::addColumn<QString>("fileAt");  // start, elsewhere (named by path), mdb, quarn, program, nowhere
        QTest::addColumn<QString>("nameForm"); // bare, relative, absolute
        QTest::addColumn<QString>("mdb");     // unset, existing, missing
        QTest::addColumn<QString>("quarn");   // unset, existing
        QTest::addColumn<QString>("expected"); // start, elsewhere, mdb, quarn, program
        QTest::addColumn<bool>("ends");

        QTest::newRow("absolute path wins over MDB") << false << "elsewhere" << "absolute" << "existing" << "unset" << "elsewhere" << false;
        QTest::newRow("relative path with folder") << false << "elsewhere" << "relative" << "unset" << "unset" << "elsewhere" << false;
        QTest::newRow("bare name in current folder") << false << "start" << "bare" << "existing" << "unset" << "start" << false;
        QTest::newRow("found in MDB") << false << "mdb" << "bare" << "existing" << "unset" << "mdb" << false;
        QTest::newRow("nowhere, MDB set: MDB") << false << "nowhere" << "bare" << "existing" << "unset" << "mdb" << false;
        QTest::newRow("nowhere, no MDB: program folder") << false << "nowhere" << "bare" << "unset" << "unset" << "program" << false;
        QTest::newRow("in program folder, MDB set") << false << "program" << "bare" << "existing" << "unset" << "program" << false;
        QTest::newRow("MDB missing ends") << false << "nowhere" << "bare" << "missing" << "unset" << "start" << true;
        QTest::newRow("linvo: nowhere, MDB set: program folder") << true << "nowhere" << "bare" << "existing" << "unset" << "program" << false;
        QTest::newRow("linvo: QUARN last") << true << "nowhere" << "bare" << "existing" << "existing" << "quarn" << false;
        QTest::newRow("linvo: in MDB before QUARN") << true << "mdb" << "bare" << "existing" << "existing" << "mdb" << false;
        QTest::newRow("linvo: MDB missing ends") << true << "nowhere" << "bare" << "missing" << "unset" << "start" << true;
    }
    void rule()
    {
        QFETCH(bool, linvo);
        QFETCH(QString, fileAt);
        QFETCH(QString, nameForm);
        QFETCH(QString, mdb);
        QFETCH(QString, quarn);
        QFETCH(QString, expected);
        QFETCH(bool, ends);

        const auto &env = testsupport::environment();
        // Canonical paths keep the final comparison with QDir::currentPath from failing when the
        // temporary folders sit behind symbolic links.
        const QString start = QDir(env.newFolder("start")).canonicalPath();
        const QString elsewhere = QDir(env.newFolder("elsewhere")).canonicalPath();
        const QString mdbDir = QDir(env.newFolder("mdb")).canonicalPath();
        const QString quarnDir = QDir(env.newFolder("quarn")).canonicalPath();
        const QString program = QDir(ProgramFolder()).canonicalPath();
        // The process id and data tag make every row's name distinct, and blanks, colons and
        // commas become underscores. For example, "found in MDB" gives df-<pid>-found_in_MDB.klt.
        // This matters most in the program folder, which all rows share.
        const QString name = QStringLiteral("df-%1-%2.klt").arg(QCoreApplication::applicationPid()).arg(QTest::currentDataTag()).replace(' ', '_').replace(':', '_').replace(',', '_');

        // The current folder is set first, so a bare or relative name is resolved from start.
        QVERIFY(QDir::setCurrent(start));
        const QMap<QString, QString> folders{{"start", start}, {"elsewhere", elsewhere}, {"mdb", mdbDir},
                                             {"quarn", quarnDir}, {"program", program}};
        if (fileAt != "nowhere")
            touch(folders[fileAt] + "/" + name);
        QString given = name;
        if (nameForm == "absolute")
            given = elsewhere + "/" + name;
        else if (nameForm == "relative")
            given = QDir(start).relativeFilePath(elsewhere) + "/" + name;

        // "missing" points MDB at a path under the mdb folder that is never created.
        if (mdb == "existing")
            qputenv("MDB", mdbDir.toUtf8());
        else if (mdb == "missing")
            qputenv("MDB", (mdbDir + "/not-there").toUtf8());
        else
            qunsetenv("MDB");
        if (quarn == "existing")
            qputenv("QUARN", quarnDir.toUtf8());
        else
            qunsetenv("QUARN");

        testsupport::ScriptedAnswerer answers;
        setTextSource(std::make_shared<MapSource>());
        bool ended = false;
        try {
            ChangeToDataFolder(given, linvo ? DataFolderFlavour::Linvo : DataFolderFlavour::Platorix);
        } catch (const Ended &) {
            ended = true;
        }
        // Cleanup runs before the comparisons, because a failing QCOMPARE returns at once and
        // would otherwise leave the file and the variables behind for later rows.
        QFile::remove(program + "/" + name);
        qunsetenv("MDB");
        qunsetenv("QUARN");

        QCOMPARE(ended, ends);
        if (!ends)
            QCOMPARE(QDir::currentPath(), folders[expected]);
        // Only Platorix can show a text; Linvo ends silently.
        if (ends && !linvo) {
            // Text 335 is joined to the missing path with no separator.
            QCOMPARE(answers.texts(), QStringList{"Cannot enter folder:" + mdbDir + "/not-there"});
        } else {
            QVERIFY(answers.texts().isEmpty());
        }
    }

    // With the text source cleared, ending the program must record no text at all.
    void endsSilentlyBeforeTextsExist()
    {
        const QString start = testsupport::environment().newFolder("silent");
        QVERIFY(QDir::setCurrent(start));
        qputenv("MDB", (start + "/missing").toUtf8());
        setTextSource(nullptr);
        testsupport::ScriptedAnswerer answers;
        bool ended = false;
        try {
            ChangeToDataFolder("Linvo.lnv");
        } catch (const Ended &) {
            ended = true;
        }
        qunsetenv("MDB");
        QVERIFY(ended);
        QVERIFY(answers.texts().isEmpty());
    }

    // A name starting with a dot counts as not found even though the file exists, and an existing
    // folder counts as not found too.
    void hiddenFileIsNotFound()
    {
        const QString start = QDir(testsupport::environment().newFolder("hidden")).canonicalPath();
        QVERIFY(QDir::setCurrent(start));
        touch(start + "/.Klanto.klt");
        QVERIFY(!IsDataFileFound(".Klanto.klt"));
        touch(start + "/Klanto.klt");
        QVERIFY(IsDataFileFound("Klanto.klt"));
        QVERIFY(!IsDataFileFound(start)); // a folder is no file
    }
};

PLATORIX_TEST_MAIN(TestDataFolder)
#include "tst_data_folder.moc"
