#include "platform/db/dao.h"
#include "platform/ui/program_end.h"
#include "shared/linvo_file.h"
#include "shared/taal.h"
#include "shared/taal_file.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

using namespace LinvoModule;

namespace {

struct Ended {
    int code;
};

// A fresh folder made current, with MDB pointing at it.
QString enterNewFolder(const QString &name)
{
    const QString dir = QDir(testsupport::environment().newFolder(name)).canonicalPath();
    QDir::setCurrent(dir);
    qputenv("MDB", dir.toUtf8());
    return dir;
}

dao::Database openLanguageFile(dao::OpenMode mode = dao::OpenMode::Shared)
{
    return dao::Workspace::defaultWorkspace().openDatabase(QString::fromLatin1(kLanguageFileName), mode);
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
        RsData.close();
        LinvoDB.close();
        setTextSource(nullptr);
        qunsetenv("MDB");
    }

    void newFileHasHeaderAndDefaults()
    {
        enterNewFolder("new");
        CreateLinvoDatabase();
        QVERIFY(!LinvoDB.isOpen());

        dao::Database db = openLanguageFile();
        dao::Recordset rs = db.openTable("Linvo");
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.value("VolgNR").toInt(), 0);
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
        for (const QString &f : printSettingsFieldNames().mid(0, 22))
            QCOMPARE(data.value(f).toInt(), 0);
        QCOMPARE(data.value("lettertype").toString(), QString("Arial"));
        QCOMPARE(data.value("LetterGrote").toInt(), 10);

        // Numbers are unique; a text of forty characters is kept whole.
        rs.addNew();
        rs.setValue("VolgNR", 0);
        QVERIFY_THROWS_EXCEPTION(dao::Error, rs.update());
        rs.cancelUpdate();
        rs.addNew();
        rs.setValue("VolgNR", 5);
        rs.setValue("lang3", QString(40, QChar(0xFC)));
        rs.update();
        rs.setIndex("VolgNR");
        rs.seek(u"=", {5});
        QCOMPARE(rs.value("Lang3").toString(), QString(40, QChar(0xFC)));
    }

    void createReplacesExistingFile()
    {
        enterNewFolder("replace");
        QFile junk(kLanguageFileName);
        QVERIFY(junk.open(QIODevice::WriteOnly));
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
            RsData.setValue("Druk3", 2);
            RsData.setValue("LetterType", "Courier");
            RsData.update();
        }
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
        testsupport::ScriptedAnswerer answers;
        bool ended = false;
        try {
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
        QCOMPARE(GetTaalTekst({42}), QString());

        // The editor, in its own connection, saves a text while the main program reads.
        dao::Database editor = openLanguageFile();
        dao::Recordset rs = editor.openTable("Linvo");
        rs.addNew();
        rs.setValue("VolgNR", 42);
        rs.setValue("Lang1", "quarante-deux");
        rs.update();
        QCOMPARE(GetTaalTekst({42}), QString("quarante-deux"));
        rs.setIndex("VolgNR");
        rs.seek(u"=", {42});
        rs.edit();
        rs.setValue("Lang1", "changé");
        rs.update();
        QCOMPARE(GetTaalTekst({42}), QString("changé"));
    }

    // The shipped file: every text in each of the four languages, none too long.
    void shippedFileIsComplete()
    {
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
                if (t.trimmed().isEmpty() || t.size() > 40)
                    faults << QString("%1/lang%2").arg(nr).arg(k);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        rs.setIndex("VolgNR");
        rs.seek(u"=", {137});
        QCOMPARE(rs.value("Lang0").toString(), QString("Platorix"));
    }
};

PLATORIX_TEST_MAIN(TestLanguageFile)
#include "tst_language_file.moc"
