// Files a user opens that are not what they claim to be: a clear message,
// the program goes on where it can, and the file keeps its bytes.

#include "catalogue/catalogue.h"
#include "linvo/linvo_module.h"
#include "shared/linvo_file.h"
#include "shared/taal.h"
#include "shared/taal_file.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/linvo/linvo_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

// The kinds of damage every test of TestBadFiles runs through, one data row per kind through
// addDamageRows; damaged turns a good file's bytes into each kind.
enum class Damage { Empty, Text, ForeignDatabase, FirstHalf, HeaderPageSize, SchemaPageZeroed };

// Returns the whole content. The tests compare it before and after an open to prove the open left
// the bytes alone.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds a well-formed SQLite file that is no catalogue: one table Klanto with a single text
// column and one row. It is made in the folder, read back and deleted, so only its bytes remain.
QByteArray foreignDatabase(const QString &folder)
{
    const QString path = folder + QStringLiteral("/foreign.db");
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "CREATE TABLE Klanto(Lied TEXT); INSERT INTO Klanto VALUES ('x');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const QByteArray bytes = readBytes(path);
    QFile::remove(path);
    return bytes;
}

// The bytes of a damaged copy of a good file.
QByteArray damaged(const QByteArray &good, Damage damage, const QString &folder)
{
    QByteArray bytes = good;
    switch (damage) {
    case Damage::Empty: return {};
    case Damage::Text: return QByteArrayLiteral("Boodschappen: melk, brood\n");
    case Damage::ForeignDatabase: return foreignDatabase(folder);
    case Damage::FirstHalf: return good.left(good.size() / 2);
    // Bytes 16 and 17 of the SQLite header hold the page size, big-endian. 0x00 0x03 makes it 3,
    // which is not a page size SQLite accepts.
    case Damage::HeaderPageSize:
        bytes[16] = 0;
        bytes[17] = 3;
        return bytes;
    // Keeps the 100-byte database header and zeroes the rest of the first 4096 bytes.
    case Damage::SchemaPageZeroed:
        bytes.replace(100, 4096 - 100, QByteArray(4096 - 100, '\0'));
        return bytes;
    }
    return bytes;
}

// Adds the column damage as an int, cast back with Damage(damage) in each test, and one named row
// per kind.
void addDamageRows()
{
    QTest::addColumn<int>("damage");
    const QList<std::pair<const char *, Damage>> rows = {
        {"empty file", Damage::Empty},
        {"a text file", Damage::Text},
        {"another program's database", Damage::ForeignDatabase},
        {"first half only", Damage::FirstHalf},
        {"header with a bad page size", Damage::HeaderPageSize},
        {"schema page zeroed", Damage::SchemaPageZeroed},
    };
    for (const auto &[name, damage] : rows)
        QTest::newRow(name) << int(damage);
}

// Files in the folder; a failed open leaves none beside the file.
QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

} // namespace

class TestBadFiles : public QObject {
    Q_OBJECT

private slots:
    // Makes the program's end throw linvotest::Ended, which the tests catch to read its code and
    // keep the process running.
    void initTestCase() { linvotest::throwOnProgramEnd(); }
    void init()
    {
        catfix::initTest();
        catfix::resetCatalogue();
    }
    void cleanup() { catfix::resetCatalogue(); }

    // Opening another catalogue (new, open, recent files) that is unusable:
    // text 82 in the interface's language, nothing open, the program on.
    void catalogue_data() { addDamageRows(); }
    void catalogue()
    {
        QFETCH(int, damage);
        // The good catalogue only supplies bytes. The damaged copy goes to A.klt and the good file
        // is removed, so the folder holds just the file under test.
        const QString good = catfix::newCatalogue(QStringLiteral("bad-catalogue"), QStringLiteral("Good.klt"));
        const QString folder = QFileInfo(good).absolutePath();
        const QString path = folder + QStringLiteral("/A.klt");
        writeBytes(path, damaged(readBytes(good), Damage(damage), folder));
        QFile::remove(good);
        // Taken after writing, so the expected state is the damaged bytes and a folder with
        // nothing beside them.
        const QByteArray before = readBytes(path);
        const QStringList filesBefore = filesIn(folder);

        TaalNr = 2;
        catfix::Answers answers;
        WS = &dao::Workspace::defaultWorkspace();
        CatalogusFile = path;
        // An Ended or a dao::Error escaping OpenCatalogus fails the test outright; only a plain
        // false return passes.
        bool opened = true;
        try {
            opened = OpenCatalogus();
        } catch (const linvotest::Ended &) {
            QFAIL("the program ended");
        } catch (const dao::Error &e) {
            QFAIL(qPrintable(QStringLiteral("unreported failure: ") + e.text()));
        }
        QVERIFY(!opened);
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(answers.texts(), QStringList{catfix::Texts::of(82, 2)});
        // Only bits 4 to 7 of the style are compared with vbCritical, so its other bits do not
        // matter.
        QCOMPARE(answers.messages().first().style & 0xF0, unsigned(platform::vbCritical));
        QCOMPARE(answers.messages().first().title, catfix::Texts::of(109, 2));
        // Neither the bytes nor the folder may change: a failed open writes nothing and leaves no
        // file beside the catalogue.
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesIn(folder), filesBefore);
    }

    // The program's own language file: without it there is nothing to show,
    // so the program says so and ends, leaving the file as it was.
    void languageFile_data() { addDamageRows(); }
    void languageFile()
    {
        QFETCH(int, damage);
        const QString folder = linvotest::makeLanguageFile(QStringLiteral("bad-language"));
        const QString path = folder + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
        writeBytes(path, damaged(readBytes(path), Damage(damage), folder));
        const QByteArray before = readBytes(path);
        const QStringList filesBefore = filesIn(folder);

        catfix::Answers answers;
        int ended = -1;
        try {
            // The damaged file must end the program with code 1 through Ended. If the call returns
            // instead, ended stays -1 and the comparison fails.
            OpenTaalFile();
        } catch (const linvotest::Ended &e) {
            ended = e.code;
        }
        QCOMPARE(ended, 1);
        QCOMPARE(answers.messages().size(), 1);
        QVERIFY2(!answers.texts().first().isEmpty(), "an empty message");
        QCOMPARE(answers.messages().first().style & 0xF0, unsigned(platform::vbCritical));
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesIn(folder), filesBefore);
        catfix::Texts::install();
    }

    // The translator's editor opening it: its own Dutch message, then it ends.
    void languageFileInEditor_data() { addDamageRows(); }
    void languageFileInEditor()
    {
        QFETCH(int, damage);
        const QString folder = linvotest::makeLanguageFile(QStringLiteral("bad-language-editor"));
        const QString path = folder + QLatin1Char('/') + QLatin1String(LinvoModule::kLanguageFileName);
        writeBytes(path, damaged(readBytes(path), Damage(damage), folder));
        const QByteArray before = readBytes(path);
        const QStringList filesBefore = filesIn(folder);

        catfix::Answers answers;
        int ended = -1;
        try {
            LinvoModule::OpenLinvoDatabase();
        } catch (const linvotest::Ended &e) {
            ended = e.code;
        }
        // Both are closed before the checks, whether or not the open got that far, so the folder
        // is compared after the database is released.
        LinvoModule::RsLinvo.close();
        LinvoModule::LinvoDB.close();
        QCOMPARE(ended, 1);
        QCOMPARE(answers.messages().size(), 1);
        QVERIFY2(!answers.texts().first().isEmpty(), "an empty message");
        QCOMPARE(readBytes(path), before);
        QCOMPARE(filesIn(folder), filesBefore);
    }
};

PLATORIX_TEST_MAIN(TestBadFiles)
#include "tst_bad_files.moc"
