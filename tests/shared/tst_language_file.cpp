/*
 * Tests the language-file module: creating a new language database with its Linvo text table and
 * Data print-settings table, checking and rebuilding the print settings, opening the file through
 * OpenTaalFile, reading texts while another connection edits them, and the build step that writes
 * the file without overwriting a translator's edits. Most tests first call enterNewFolder so the
 * bare file name resolves into an empty folder. cleanup closes the shared LinvoDB and RsData
 * handles and drops the text source after every test. The program-end handler throws Ended, so a
 * test can catch the point where the code would otherwise exit.
 */
#include "platform/db/dao.h"
#include "platform/ui/program_end.h"
#include "shared/linvo_file.h"
#include "shared/taal.h"
#include "shared/taal_file.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace LinvoModule;

namespace {

// Thrown by the handler set in initTestCase with the exit code, so a test regains control where
// the code would end the program.
struct Ended {
    int code;
};

// A fresh folder made current, with MDB pointing at it.
QString enterNewFolder(const QString &name)
{
    // The canonical path is used for both the current folder and MDB, so both name the folder in
    // the same form.
    const QString dir = QDir(testsupport::environment().newFolder(name)).canonicalPath();
    QDir::setCurrent(dir);
    qputenv("MDB", dir.toUtf8());
    return dir;
}

dao::Database openLanguageFile(dao::OpenMode mode = dao::OpenMode::Shared)
{
    // Only the bare file name is passed, so which file opens depends on the folder made current by
    // enterNewFolder or setCurrent.
    return dao::Workspace::defaultWorkspace().openDatabase(QString::fromLatin1(kLanguageFileName), mode);
}

// The build's step that makes the language file, run on texts into folder;
// its exit code, and what it printed in out.
int buildLanguageFile(const QString &texts, const QString &folder, QByteArray *out = nullptr)
{
    QProcess p;
    // Merged channels put stdout and stderr into one buffer, so the rebuild test can search all of
    // the build's output for its notice.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(MAKE_LANGUAGE_FILE), {texts, folder});
    // A run longer than sixty seconds or a crash returns -1, so callers comparing with 0 fail.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitCode();
}

// Text number in language 0 of the language file at path.
QString textIn(const QString &path, int number)
{
    // Opens by full path, read-only, so it does not depend on the current folder; both handles are
    // closed before returning, so no connection stays open on the file between builds.
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly);
    dao::Recordset rs = db.openTable(QStringLiteral("Linvo"));
    rs.setIndex(QStringLiteral("VolgNR"));
    rs.seek(u"=", {number});
    // A missing record gives "(none)" instead of an empty string, so the failed comparison shows
    // that the record is absent.
    const QString text = rs.noMatch() ? QStringLiteral("(none)") : rs.value(QStringLiteral("Lang0")).toString();
    rs.close();
    db.close();
    return text;
}

// Writes the tab-separated input of the build step: a header row, record 0 with the four language
// names and record 500 with text500 as its lang0. Two calls therefore differ in that one text
// only, and Truncate lets the second call replace the first.
void writeTexts(const QString &path, const QString &text500)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QStringLiteral("nr\tlang0\tlang1\tlang2\tlang3\trole\n"
                           "0\tNederlands\tFrançais\tEnglish\tDeutsch\tnames\n"
                           "500\t%1\tun\tone\teins\ta text\n")
                .arg(text500)
                .toUtf8());
}

} // namespace

class TestLanguageFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::setProgramEndHandler([](int code) { throw Ended{code}; });
    }
    void cleanup()
    {
        // The recordset is closed before the database it came from; both are shared globals that
        // later tests reopen.
        RsData.close();
        LinvoDB.close();
        // Without a source, GetTaalTekst has nothing to read until a test installs one.
        setTextSource(nullptr);
        qunsetenv("MDB");
    }

    void newFileHasHeaderAndDefaults()
    {
        enterNewFolder("new");
        // CreateLinvoDatabase must leave LinvoDB closed; the test then opens its own connection to
        // inspect the new file.
        CreateLinvoDatabase();
        QVERIFY(!LinvoDB.isOpen());

        dao::Database db = openLanguageFile();
        dao::Recordset rs = db.openTable("Linvo");
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.value("VolgNR").toInt(), 0);
        // All ten language columns must hold a non-null string, and the last six must be empty.
        const QStringList names{"Nederlands", "Français", "English", "Duits", "", "", "", "", "", ""};
        for (int k = 0; k < 10; ++k) {
            const QVariant v = rs.value(QString("lang%1").arg(k)); // case-blind field names
            QVERIFY(!v.isNull());
            QCOMPARE(v.toString(), names[k]);
        }
        const dao::TableDef def = db.tableDef("Linvo");
        QCOMPARE(def.indexes.size(), 1);
        QCOMPARE(def.indexes.first().name, QString("VolgNR"));
        QVERIFY(def.indexes.first().unique);

        dao::Recordset data = db.openTable("Data");
        QCOMPARE(data.recordCount(), 1);
        QCOMPARE(data.fieldNames(), printSettingsFieldNames());
        // Only the first 22 print-setting fields must be zero; lettertype and LetterGrote are
        // checked by value below.
        for (const QString &f : printSettingsFieldNames().mid(0, 22))
            QCOMPARE(data.value(f).toInt(), 0);
        QCOMPARE(data.value("lettertype").toString(), QString("Arial"));
        QCOMPARE(data.value("LetterGrote").toInt(), 10);

        // Numbers are unique; a text of forty characters is kept whole.
        rs.addNew();
        rs.setValue("VolgNR", 0);
        // The unique VolgNR index rejects a second record 0; cancelUpdate drops the pending record
        // so the next addNew starts clean.
        QVERIFY_THROWS_EXCEPTION(dao::Error, rs.update());
        rs.cancelUpdate();
        rs.addNew();
        rs.setValue("VolgNR", 5);
        // Forty copies of one non-ASCII character fill the column to forty, which must come back
        // whole.
        rs.setValue("lang3", QString(40, QChar(0xFC)));
        rs.update();
        // seek needs an index, so the record is found through VolgNR. It is read back as "Lang3",
        // because field names are case-blind.
        rs.setIndex("VolgNR");
        rs.seek(u"=", {5});
        QCOMPARE(rs.value("Lang3").toString(), QString(40, QChar(0xFC)));
    }

    void createReplacesExistingFile()
    {
        enterNewFolder("replace");
        QFile junk(kLanguageFileName);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Bytes that are not a database sit at the file's name; CreateLinvoDatabase must replace
        // them with a file whose Linvo table holds the single header record.
        junk.write("not a database");
        junk.close();
        CreateLinvoDatabase();
        QCOMPARE(openLanguageFile().openTable("Linvo").recordCount(), 1);
    }

    void checkPrintSettings_data()
    {
        QTest::addColumn<QString>("dropField");
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<bool>("rebuilt");
        // A complete table is left as it is, with or without a record; a missing field causes a
        // rebuild with default values.
        QTest::newRow("complete with stored positions") << "" << true << false;
        QTest::newRow("complete without record passes") << "" << false << false;
        QTest::newRow("missing LetterGrote") << "LetterGrote" << true << true;
        QTest::newRow("missing Index7") << "Index7" << true << true;
    }
    void checkPrintSettings()
    {
        QFETCH(QString, dropField);
        QFETCH(bool, withRecord);
        QFETCH(bool, rebuilt);
        enterNewFolder("check");
        CreateLinvoDatabase();
        LinvoDB = openLanguageFile();
        // Lay a table Data of our own making in place of the default one.
        LinvoDB.deleteTableDef("Data");
        dao::TableDef data("Data");
        for (const QString &f : printSettingsFieldNames()) {
            if (f == dropField)
                continue;
            data.appendField(f == "LetterType" ? dao::Field(f, dao::DataType::Text, 40) : dao::Field(f, dao::DataType::Byte));
        }
        LinvoDB.appendTableDef(data);
        RsData = LinvoDB.openTable("Data");
        if (withRecord) {
            RsData.addNew();
            // Druk3 = 2 and Courier differ from the defaults, so a kept record shows these values
            // and a rebuilt one shows 0 and Arial.
            RsData.setValue("Druk3", 2);
            RsData.setValue("LetterType", "Courier");
            RsData.update();
        }
        // CheckPrintSettings works on the shared LinvoDB and RsData, so both are opened first;
        // RsData must still be open afterwards in every case.
        CheckPrintSettings();
        QVERIFY(RsData.isOpen());
        if (rebuilt) {
            QCOMPARE(RsData.fieldNames(), printSettingsFieldNames());
            QCOMPARE(RsData.recordCount(), 1);
            RsData.moveFirst();
            QCOMPARE(RsData.value("Druk3").toInt(), 0);
            QCOMPARE(RsData.value("LetterType").toString(), QString("Arial"));
        } else {
            QCOMPARE(RsData.recordCount(), withRecord ? 1 : 0);
            if (withRecord) {
                RsData.moveFirst();
                QCOMPARE(RsData.value("LetterType").toString(), QString("Courier"));
            }
        }
    }

    void failedRebuildKeepsTheTable()
    {
        enterNewFolder("keep");
        CreateLinvoDatabase();
        // With the file opened read-only, the rebuild in CreatePrintSettings cannot write; the
        // existing Data table and its one record must survive, and RsData must stay open.
        LinvoDB = openLanguageFile(dao::OpenMode::ReadOnly); // nothing can be written
        RsData = LinvoDB.openTable("Data");
        CreatePrintSettings();
        QVERIFY(LinvoDB.hasTableDef("Data"));
        QVERIFY(RsData.isOpen());
        QCOMPARE(RsData.recordCount(), 1);
    }

    void openMissingFileEnds()
    {
        enterNewFolder("missing");
        // The scripted answerer records each message shown while it lives, so the test can check
        // the text and the empty title.
        testsupport::ScriptedAnswerer answers;
        bool ended = false;
        try {
            // The fresh folder has no language file, so OpenTaalFile reports this and ends the
            // program, which the handler turns into Ended.
            OpenTaalFile();
        } catch (const Ended &) {
            ended = true;
        }
        QVERIFY(ended);
        QCOMPARE(answers.texts(), QStringList{"Linvo.lnv Has not been found!!"});
        QCOMPARE(answers.messages().first().title, QString());
    }

    void openReadOnlyFileAnyCase()
    {
        const QString dir = enterNewFolder("readonly");
        CreateLinvoDatabase();
        // The file is renamed to upper case and made read-only; OpenTaalFile must still find it
        // and give the owner write permission back, while group read stays.
        QVERIFY(QFile::rename(kLanguageFileName, "LINVO.LNV"));
        QFile f(dir + "/LINVO.LNV");
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        OpenTaalFile();
        QVERIFY(f.permissions() & QFileDevice::WriteOwner);
        QVERIFY(f.permissions() & QFileDevice::ReadGroup);
        TaalNr = 2;
        QCOMPARE(GetTaalTekst({0}), QString("English"));
    }

    void readerSeesTheEditorsSave()
    {
        enterNewFolder("two");
        CreateLinvoDatabase();
        OpenTaalFile();
        TaalNr = 1;
        // Number 42 does not exist yet, so the lookup is empty.
        QCOMPARE(GetTaalTekst({42}), QString());

        // The editor, in its own connection, saves a text while the main program reads.
        dao::Database editor = openLanguageFile();
        dao::Recordset rs = editor.openTable("Linvo");
        rs.addNew();
        rs.setValue("VolgNR", 42);
        rs.setValue("Lang1", "quarante-deux");
        rs.update();
        // Each lookup outside HeldTexts must see the other connection's latest save, both the
        // added record and the edit below.
        QCOMPARE(GetTaalTekst({42}), QString("quarante-deux"));
        rs.setIndex("VolgNR");
        rs.seek(u"=", {42});
        rs.edit();
        rs.setValue("Lang1", "changé");
        rs.update();
        QCOMPARE(GetTaalTekst({42}), QString("changé"));
    }

    // The language file the build wrote is the one Linvo edits: a rebuild never
    // replaces a file changed since (the translator's work); the new build goes
    // beside it and the output says so. A file the build wrote, unchanged, is
    // replaced as before; one of unknown origin is kept aside first.
    void rebuildKeepsTheTranslatorsFile_data()
    {
        QTest::addColumn<QString>("before"); // "edited", "unchanged" or "no record"
        QTest::newRow("edited in Linvo") << "edited";
        QTest::newRow("as the build wrote it") << "unchanged";
        QTest::newRow("edited, written by a build that kept no record") << "no record";
    }
    void rebuildKeepsTheTranslatorsFile()
    {
        QFETCH(QString, before);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("build-output"));
        const QString texts = folder + QStringLiteral("/texts.tsv");
        const QString file = folder + QLatin1Char('/') + QLatin1String(kLanguageFileName);
        writeTexts(texts, QStringLiteral("Eerste"));
        // The first build writes record 500 as "Eerste", which is then read from the file.
        QCOMPARE(buildLanguageFile(texts, folder), 0);
        QCOMPARE(textIn(file, 500), QStringLiteral("Eerste"));
        if (before != QLatin1String("unchanged")) {
            dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(file);
            // Changes the file directly, as an edit in Linvo would, for both the edited and the
            // no-record cases.
            db.execute(QStringLiteral("UPDATE Linvo SET Lang0 = 'Vertaald' WHERE VolgNR = 500"));
            db.close();
        }
        // Removing the folder's dot files deletes whatever the first build left beside the file,
        // so the edited file has no known origin.
        if (before == QLatin1String("no record"))
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(QLatin1Char('.')))
                    QFile::remove(folder + QLatin1Char('/') + name);

        writeTexts(texts, QStringLiteral("Tweede"));
        QByteArray said;
        QCOMPARE(buildLanguageFile(texts, folder, &said), 0);
        // Lists the files the second build put beside the language file, such as a .new or .kept-
        // copy.
        const QStringList beside = QDir(folder).entryList({QStringLiteral("Linvo.lnv.*")}, QDir::Files);
        if (before == QLatin1String("edited")) {
            QCOMPARE(textIn(file, 500), QStringLiteral("Vertaald"));
            QCOMPARE(beside, QStringList{QStringLiteral("Linvo.lnv.new")});
            QCOMPARE(textIn(file + QStringLiteral(".new"), 500), QStringLiteral("Tweede"));
            QVERIFY2(said.contains("kept as it is"), said.constData());
            // Built again without taking the new file: the translator's file still stays.
            QCOMPARE(buildLanguageFile(texts, folder), 0);
            QCOMPARE(textIn(file, 500), QStringLiteral("Vertaald"));
        } else if (before == QLatin1String("unchanged")) {
            QCOMPARE(textIn(file, 500), QStringLiteral("Tweede"));
            QCOMPARE(beside, QStringList());
            // Replacing a file the build wrote itself, unchanged, must print nothing.
            QVERIFY2(said.isEmpty(), said.constData());
        } else {
            QCOMPARE(textIn(file, 500), QStringLiteral("Tweede"));
            QCOMPARE(beside.size(), 1);
            // A file of unknown origin is moved aside under a name that starts with
            // Linvo.lnv.kept- and keeps the translator's text; the new build takes the file's
            // place.
            QVERIFY2(beside.first().startsWith(QLatin1String("Linvo.lnv.kept-")), qPrintable(beside.first()));
            QCOMPARE(textIn(folder + QLatin1Char('/') + beside.first(), 500), QStringLiteral("Vertaald"));
        }
    }

    // The shipped file: every text in each of the four languages, none too long.
    void shippedFileIsComplete()
    {
        // Reads the built file from the directory named by PLATORIX_BIN_DIR, read-only, so the
        // shipped file is never changed.
        const QString bin = qEnvironmentVariable("PLATORIX_BIN_DIR");
        QVERIFY(!bin.isEmpty());
        QVERIFY(QDir::setCurrent(bin));
        dao::Database db = openLanguageFile(dao::OpenMode::ReadOnly);
        dao::Recordset rs = db.openTable("Linvo");
        QVERIFY(rs.recordCount() > 100);
        QStringList faults;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const int nr = rs.value("VolgNR").toInt();
            for (int k = 0; k < 4; ++k) {
                const QString t = rs.value(QString("Lang%1").arg(k)).toString();
                // Blank or longer than forty characters; each fault is listed as number/language,
                // so one failed run names them all.
                if (t.trimmed().isEmpty() || t.size() > 40)
                    faults << QString("%1/lang%2").arg(nr).arg(k);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        rs.setIndex("VolgNR");
        // A known record holds the expected name in language 0.
        rs.seek(u"=", {137});
        QCOMPARE(rs.value("Lang0").toString(), QString("Platorix"));
    }
};

PLATORIX_TEST_MAIN(TestLanguageFile)
#include "tst_language_file.moc"
