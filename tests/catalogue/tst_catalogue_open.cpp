/*
 * Tests opening and closing a catalogue: default rows written into empty tables, the cursors left
 * after opening, how the file name becomes CatalogusPath against the current folder, the LastFile
 * setting, the window calls, and opening with no window. A failed opening must close whatever was
 * open before and leave path, setting and caption as they were, after which each routine that uses
 * the cursors throws dao::Error with ObjectClosed. Each test starts from a reset catalogue with a
 * fresh RecordingWindow registered.
 */
#include "tests/catalogue/catalogue_fixture.h"

#include "platform/ui/program_end.h"
#include "shared/regkeys.h"

#include <QDir>
#include <QFile>

using namespace catfix;

namespace {

QString lastFile()
{
    // LastFile under the program's key in HKEY_LOCAL_MACHINE; the tests expect it to equal
    // CatalogusPath.
    return GetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\klanto"), QStringLiteral("LastFile"));
}

// Opens the file on its own handle and keeps the rows of one table, whose text starts with the
// table name and a colon, as in "Types: 0 | CD | <null>".
QStringList rowsOfTable(const QString &path, const QString &table)
{
    dao::Database db = openDb(path);
    QStringList rows;
    for (const QString &row : rowsOf(db))
        if (row.startsWith(table + QLatin1Char(':')))
            rows << row;
    db.close();
    return rows;
}

} // namespace

class TestCatalogueOpen : public QObject {
    Q_OBJECT

    RecordingWindow window_;

private slots:
    void init()
    {
        initTest();
        resetCatalogue();
        window_.calls.clear();
        setCatalogueWindow(&window_);
    }
    void cleanup() { resetCatalogue(); }

    void defaultRowsOnce_data()
    {
        QTest::addColumn<bool>("withTypes");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("places");
        // An empty catalogue gets type 0 "CD" and place 0 "?"; the place row lists its text before
        // its number.
        QTest::newRow("empty catalogue") << false << QStringList{"Types: 0 | CD | <null>"}
                                         << QStringList{"Plaatsen: ? | 0 | <null>"};
        // Types present already get no "CD" row, but the empty Plaatsen table still gets its
        // default row.
        QTest::newRow("types but no places")
            << true << QStringList{"Types: 5 | LP | <null>", "Types: 6 | Cassette | <null>"}
            << QStringList{"Plaatsen: ? | 0 | <null>"};
    }
    void defaultRowsOnce()
    {
        QFETCH(bool, withTypes);
        QFETCH(QStringList, types);
        QFETCH(QStringList, places);
        const QString path = catfix::newCatalogue(QStringLiteral("defaults"));
        if (withTypes) {
            dao::Database db = openDb(path);
            addType(db, 5, QStringLiteral("LP"));
            addType(db, 6, QStringLiteral("Cassette"));
            db.close();
        }
        CatalogusFile = path;
        // Opening twice shows the default rows are written once, not on each opening.
        for (int opening = 0; opening < 2; ++opening) {
            QVERIFY(OpenCatalogus());
            QVERIFY(IsCatalogusOpen());
            // Closed first, so the file is read on a separate handle after the program has let it
            // go.
            CloseCatalogus();
            QCOMPARE(rowsOfTable(path, QStringLiteral("Types")), types);
            QCOMPARE(rowsOfTable(path, QStringLiteral("Plaatsen")), places);
        }
    }

    // The default rows are the current rows of their cursors after opening.
    void defaultRowsAreCurrent()
    {
        CatalogusFile = catfix::newCatalogue(QStringLiteral("current"));
        QVERIFY(OpenCatalogus());
        QCOMPARE(RsTypes.value(QStringLiteral("TypeText")).toString(), QStringLiteral("CD"));
        QCOMPARE(RsPlaatsen.value(QStringLiteral("PlaatsText")).toString(), QStringLiteral("?"));
        QCOMPARE(RsKlanto.tableName(), QStringLiteral("Klanto"));
        QCOMPARE(RsCdInfo.tableName(), QStringLiteral("CdInfo"));
    }

    void pathSettingAndWindow_data()
    {
        QTest::addColumn<QString>("file");     // where the catalogue lies, below <base>
        QTest::addColumn<QString>("current");  // the current folder, below <base>
        QTest::addColumn<QString>("name");     // CatalogusFile
        QTest::addColumn<QString>("expected"); // CatalogusPath
        QTest::newRow("relative name") << "A.klt" << "." << "A.klt" << "<base>/A.klt";
        QTest::newRow("relative name with a folder") << "sub/A.klt" << "." << "sub/A.klt" << "<base>/sub/A.klt";
        // An absolute name is kept as given, whatever the current folder.
        QTest::newRow("absolute name") << "A.klt" << "elsewhere" << "<base>/A.klt" << "<base>/A.klt";
    }
    void pathSettingAndWindow()
    {
        QFETCH(QString, file);
        QFETCH(QString, current);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString base = QDir(testsupport::environment().newFolder(QStringLiteral("paths"))).canonicalPath();
        // Replaces the "<base>" placeholder of a data row with the real folder.
        auto atBase = [&base](QString s) { return s.replace(QLatin1String("<base>"), base); };
        QVERIFY(QDir().mkpath(base + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(base + QLatin1Char('/') + current));
        CreateCatalogus(base + QLatin1Char('/') + file);
        // The current folder is set after the file is made, so a relative CatalogusFile is
        // resolved against it.
        QVERIFY(QDir::setCurrent(base + QLatin1Char('/') + current));

        CatalogusFile = atBase(name);
        QVERIFY(OpenCatalogus());
        const QString path = atBase(expected);
        QCOMPARE(CatalogusPath, path);
        QCOMPARE(lastFile(), path);
        // The window is expected to receive the two tree captions, texts 301 and 300, and then the
        // caption "Klanto: " with the full path, in this order.
        QCOMPARE(window_.calls, QStringList({"tree performers: " + Texts::of(301), "tree songs: " + Texts::of(300),
                                             "caption: Klanto: " + path}));
    }

    void pathRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "A.klt" << "/data" << "/data/A.klt";
        // A relative name is joined to the current folder with one slash: "/" and "/data/" add
        // none of their own.
        QTest::newRow("relative in the root folder") << "A.klt" << "/" << "/A.klt";
        QTest::newRow("current folder with a slash") << "A.klt" << "/data/" << "/data/A.klt";
        QTest::newRow("relative with a folder") << "cat/A.klt" << "/data" << "/data/cat/A.klt";
        QTest::newRow("absolute") << "/music/A.klt" << "/data" << "/music/A.klt";
    }
    void pathRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QCOMPARE(CatalogusPathFor(name, current), expected);
    }

    void worksWithoutWindow()
    {
        // With no window registered, opening and a lookup still work.
        setCatalogueWindow(nullptr);
        CatalogusFile = catfix::newCatalogue(QStringLiteral("nowindow"));
        QVERIFY(OpenCatalogus());
        QCOMPARE(GetTypeText(0), QStringLiteral("CD"));
    }

    // A failed opening leaves nothing open, not even the catalogue open before,
    // and the setting, path and caption as they were.
    void failedOpeningLeavesNothingOpen_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not a database") << "text";
        QTest::newRow("unrepairable relation") << "broken";
    }
    void failedOpeningLeavesNothingOpen()
    {
        QFETCH(QString, next);
        // A good catalogue is open first, so the test shows a failed opening also closes it.
        const QString good = catfix::newCatalogue(QStringLiteral("good"));
        CatalogusFile = good;
        QVERIFY(OpenCatalogus());
        const QString pathBefore = CatalogusPath;
        // Cleared so only calls of the failed opening count.
        window_.calls.clear();

        const QString folder = testsupport::environment().newFolder(QStringLiteral("bad"));
        CatalogusFile = folder + QStringLiteral("/B.klt");
        // "missing" writes nothing; "text" writes a plain file; "broken" remakes Rel_Type2CD
        // joining TypeNR to PlaatsNR, enforced this time.
        if (next == "text") {
            QFile f(CatalogusFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no catalogue");
        } else if (next == "broken") {
            CreateCatalogus(CatalogusFile);
            dao::Database db = openDb(CatalogusFile);
            db.deleteRelation(QStringLiteral("Rel_Type2CD"));
            dao::Relation r(QStringLiteral("Rel_Type2CD"), QStringLiteral("Types"), QStringLiteral("CdInfo"));
            r.appendField(QStringLiteral("TypeNR"), QStringLiteral("PlaatsNR"));
            db.appendRelation(r);
            db.close();
        }

        Answers answers;
        QVERIFY(!OpenCatalogus());
        // Every kind of failure shows the one critical message 82 titled 109.
        QCOMPARE(answers.texts(), QStringList{Texts::of(82)});
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbCritical));
        QCOMPARE(answers.messages().first().title, Texts::of(109));

        QVERIFY(!IsCatalogusOpen());
        QVERIFY(!CatalogusDB.isOpen());
        QVERIFY(!RsKlanto.isOpen());
        // Path and setting still name the good catalogue that was closed.
        QCOMPARE(CatalogusPath, pathBefore);
        QCOMPARE(lastFile(), pathBefore);
        QCOMPARE(window_.calls, QStringList());

        // Every user of the cursors gets an error instead of working on a dead catalogue.
        const QList<std::function<void()>> users = {
            [] { GetTitelBySerie(QStringLiteral("A")); },
            [] { GetPlaatsText(0); },
            [] { GetTypeNr(QStringLiteral("CD")); },
            [] { IsMulti(QStringLiteral("A")); },
            [] { CheckMultiFlags(); },
            [] { VulLegeUitvoerdersIn(); },
            [] { SetUitvoerderForSerie(QStringLiteral("X")); },
        };
        // number stays 0 when a routine throws nothing, so the comparison fails; a thrown
        // exception of another type is not caught here.
        for (const auto &use : users) {
            int number = 0;
            try {
                use();
            } catch (const dao::Error &e) {
                number = e.number();
            }
            QCOMPARE(number, int(dao::err::ObjectClosed));
        }
    }
};

PLATORIX_TEST_MAIN(TestCatalogueOpen)
#include "tst_catalogue_open.moc"
