// The benchmark catalogues: valid, of the asked size, the same from the same
// seed; and the command line every bench program reads.

#include "bench/catalogue_maker.h"
#include "bench/command_line.h"
#include "catalogue/catalogue.h"
#include "shared/taal_file.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace {

// Reads the first column of the first row; each query given returns a single row.
qint64 count(dao::Database &db, const QString &sql)
{
    dao::Recordset rs = db.openRecordset(sql);
    return rs.value(0).toLongLong();
}

// Every row of both tables in rowid order, its cells joined by '|', so two catalogues with the
// same content give equal lists.
QStringList rows(const QString &path)
{
    dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
    QStringList out;
    for (const char *sql : {"SELECT * FROM \"CdInfo\" ORDER BY rowid", "SELECT * FROM \"Klanto\" ORDER BY rowid"}) {
        dao::Recordset rs = db.openRecordset(QString::fromLatin1(sql));
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cells << rs.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
    }
    db.close();
    return out;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // An unreadable file gets a marker instead of failing, so stateOf still lists it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The names under folder, itself left out, each with what a file holds (a
// link with where it points): what a refused call must leave as it was.
QStringList stateOf(const QString &folder)
{
    QStringList out;
    // Hidden and System let dot files and special files count; Subdirectories lets a change inside
    // a folder show.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Names relative to folder, so states match the "after" rows of readyFolder, such as
        // "set/".
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        // isSymLink is asked first, so a link, even one to nothing or to a folder, is shown as a
        // link and never read through.
        out << (info.isSymLink()   ? name + QStringLiteral(" -> ") + info.symLinkTarget()
                : info.isDir()     ? name + QLatin1Char('/')
                                   : name + QLatin1Char('=') + QString::fromLatin1(contentsOf(info.filePath()).toHex()));
    }
    // The iterator's order is not fixed, so the list is sorted before it is compared.
    out.sort();
    return out;
}

// What a case lays down before the program runs: "name" a file holding the
// user's bytes, "name/" a folder, "name@" a link to nothing.
void layDown(const QString &folder, const QStringList &entries)
{
    const QDir here(folder);
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            // mkpath makes parents too; an entry such as "set/other.klt" needs "set/" listed
            // before it.
            QVERIFY(here.mkpath(entry));
        } else if (entry.endsWith(QLatin1Char('@'))) {
            // The link points at nowhere/gone.klt, which nothing creates, so it dangles.
            QVERIFY(QFile::link(here.absoluteFilePath(QStringLiteral("nowhere/gone.klt")),
                                here.absoluteFilePath(entry.chopped(1))));
        } else {
            QFile file(here.absoluteFilePath(entry));
            // NewOnly makes laying down fail on a name already taken rather than overwrite it.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            // These bytes are the ones whose hex the "a folder holding other files" row expects.
            file.write("the user's own catalogue");
        }
    }
}

} // namespace

class TestMakeCatalogue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The catalogue's Boolean fields take their shown texts from the language file.
        qputenv("MDB", qgetenv("PLATORIX_BIN_DIR"));
        // OpenTaalFile ends the program when the language file cannot be found or opened, so every
        // case relies on this succeeding.
        OpenTaalFile();
    }

    void smallCatalogueIsValidAndOfTheAskedSize()
    {
        const QString path = QDir(testsupport::environment().newFolder("small")).absoluteFilePath("small.klt");
        const bench::MadeCatalogue made = bench::MakeCatalogue(path, bench::kSmall);
        // kSmall asks 2000 carriers and 24000 songs, twelve a carrier on average.
        QCOMPARE(made.carriers, 2000);
        QCOMPARE(made.songs, 24000);
        QVERIFY(CheckCatalogus(path));

        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path);
        QCOMPARE(count(db, "SELECT count(*) FROM \"CdInfo\""), 2000);
        QCOMPARE(count(db, "SELECT count(*) FROM \"Klanto\""), 24000);
        // 8 to 20 songs on every carrier, each song on a carrier.
        QCOMPARE(count(db, "SELECT count(*) FROM (SELECT count(k.\"SerieNR\") AS n FROM \"CdInfo\" c LEFT JOIN"
                           " \"Klanto\" k ON k.\"SerieNR\" = c.\"SerieNR\" GROUP BY c.\"SerieNR\""
                           " HAVING n < 8 OR n > 20)"),
                 0);
        // No song may point to a serial number that no carrier has.
        QCOMPARE(count(db, "SELECT count(*) FROM \"Klanto\" WHERE \"SerieNR\" NOT IN (SELECT \"SerieNR\" FROM \"CdInfo\")"), 0);
        // What the benchmarks need to meet.
        QVERIFY(count(db, "SELECT count(*) FROM \"CdInfo\" WHERE \"Multi\"") > 100);
        QVERIFY(count(db, "SELECT count(*) FROM \"Klanto\" WHERE \"Tijd\" IS NULL") > 100);
        QVERIFY(count(db, "SELECT count(*) FROM \"Klanto\" WHERE \"Tijd\" = 0") > 100);
        QVERIFY(count(db, "SELECT count(DISTINCT \"TypeNR\") FROM \"CdInfo\"") >= 4);
        QVERIFY(count(db, "SELECT count(DISTINCT \"PlaatsNR\") FROM \"CdInfo\"") >= 4);
        // One performer must hold more than 1000 songs while more than 500 hold just one.
        QVERIFY(count(db, "SELECT max(n) FROM (SELECT count(*) AS n FROM \"Klanto\" GROUP BY \"Uitvoerder\")") > 1000);
        QVERIFY(count(db, "SELECT count(*) FROM (SELECT count(*) AS n FROM \"Klanto\" GROUP BY \"Uitvoerder\""
                          " HAVING n = 1)") > 500);
        QVERIFY(count(db, "SELECT count(*) FROM \"Klanto\" WHERE \"Lied\" LIKE '%é%' OR \"Lied\" LIKE '%ß%'"
                          " OR \"Lied\" LIKE '%ö%'") > 100);
        // The longest serial number is exactly 30 characters.
        QVERIFY(count(db, "SELECT max(length(\"SerieNR\")) FROM \"CdInfo\"") == 30);
        // The doubled '' in the pattern stands for one single quote: a serial number holding both
        // quote kinds must exist.
        QVERIFY(count(db, "SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" LIKE '%''%' AND \"SerieNR\" LIKE '%\"%'") > 0);
        QVERIFY(count(db, "SELECT count(*) FROM \"CdInfo\" WHERE \"SerieNR\" LIKE '% %'") > 0);
        db.close();
    }

    void sameSeedSameCatalogue()
    {
        const QDir folder(testsupport::environment().newFolder("seeds"));
        // 40 carriers and 500 songs, so each catalogue has 540 rows, as checked below.
        const bench::CatalogueSize size{40, 500};
        bench::MakeCatalogue(folder.absoluteFilePath("a.klt"), size, 7);
        bench::MakeCatalogue(folder.absoluteFilePath("b.klt"), size, 7);
        // Seed 8 must give another catalogue than seed 7.
        bench::MakeCatalogue(folder.absoluteFilePath("c.klt"), size, 8);
        const QStringList a = rows(folder.absoluteFilePath("a.klt"));
        QCOMPARE(a.size(), 540);
        QCOMPARE(rows(folder.absoluteFilePath("b.klt")), a);
        QVERIFY(rows(folder.absoluteFilePath("c.klt")) != a);
    }

    void impossibleSizeRefused()
    {
        const QString path = QDir(testsupport::environment().newFolder("bad")).absoluteFilePath("bad.klt");
        // Ten carriers need 80 to 200 songs at 8 to 20 each, so 79 and 201 lie just outside.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, bench::MakeCatalogue(path, {10, 79}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, bench::MakeCatalogue(path, {10, 201}));
        // The refusal comes before any file is created.
        QVERIFY(!QFile::exists(path));
    }

    // A name that is taken is never written over: not by the routine, and not
    // through a link that points nowhere.
    void takenNameRefused_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("name");
        QTest::newRow("a file") << QStringList{"mine.klt"} << "mine.klt";
        QTest::newRow("a folder") << QStringList{"mine.klt/"} << "mine.klt";
        QTest::newRow("a link to nothing") << QStringList{"mine.klt@"} << "mine.klt";
    }
    void takenNameRefused()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        const QString folder = testsupport::environment().newFolder("taken");
        layDown(folder, before);
        const QStringList state = stateOf(folder);
        const QString path = QDir(folder).absoluteFilePath(name);
        QString said;
        try {
            // {1, 8}: one carrier with eight songs, the smallest size allowed.
            bench::MakeCatalogue(path, {1, 8});
        } catch (const std::exception &e) {
            said = QString::fromUtf8(e.what());
        }
        // The message must name the full path; said stays empty when nothing was thrown, failing
        // this check.
        QVERIFY2(said.contains(path) && said.contains("exists; not replaced"), qPrintable(said));
        // The dangling link must not have been followed to create gone.klt.
        QCOMPARE(stateOf(folder), state);
    }

    // The default set's folder: one that is there, or the last folder of a
    // name whose parent is there, made; nothing else made or touched.
    void readyFolder_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("refusal"); // empty: the folder is ready
        QTest::newRow("an empty folder") << QStringList{"set/"} << "set" << QStringList{"set/"} << QString();
        QTest::newRow("a folder holding other files")
            << QStringList{"set/", "set/other.klt"} << "set"
            << QStringList{"set/", "set/other.klt=" + QString::fromLatin1(QByteArray("the user's own catalogue").toHex())}
            << QString();
        QTest::newRow("a new folder in one that is there") << QStringList{} << "set" << QStringList{"set/"} << QString();
        // A missing parent is not made, so the folder stays as it was.
        QTest::newRow("a new folder whose parent is missing") << QStringList{} << "typo/set" << QStringList{}
                                                              << "typo/set: no such folder";
        QTest::newRow("a file") << QStringList{"set"} << "set" << QStringList{} << "set: not a folder";
        QTest::newRow("a link to nothing") << QStringList{"set@"} << "set" << QStringList{} << "set: not a folder";
        // The default set's files are small.klt, large.klt and huge.klt; any of them taken,
        // whatever its kind, refuses the folder.
        QTest::newRow("small.klt there") << QStringList{"set/", "set/small.klt"} << "set" << QStringList{}
                                         << "set/small.klt: exists; not replaced";
        QTest::newRow("large.klt there, a folder") << QStringList{"set/", "set/large.klt/"} << "set" << QStringList{}
                                                   << "set/large.klt: exists; not replaced";
        QTest::newRow("huge.klt there, a link to nothing") << QStringList{"set/", "set/huge.klt@"} << "set"
                                                           << QStringList{} << "set/huge.klt: exists; not replaced";
    }
    void readyFolder()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, folder);
        QFETCH(QStringList, after);
        QFETCH(QString, refusal);
        const QString root = testsupport::environment().newFolder("ready");
        layDown(root, before);
        const QStringList state = stateOf(root);
        const QString refused = bench::ReadyCatalogueFolder(QDir(root).absoluteFilePath(folder));
        if (refusal.isEmpty()) {
            QCOMPARE(refused, QString());
            // On success only the listed change may appear: the folder made, its files untouched.
            QCOMPARE(stateOf(root), after);
        } else {
            // The refusal names the absolute path, so it starts with root and a slash.
            QVERIFY2(refused.startsWith(root + '/') && refused.contains(refusal), qPrintable(refused));
            // A refusal leaves every entry as it was.
            QCOMPARE(stateOf(root), state);
        }
    }

    // The program refuses what it must not do with one line on stderr and
    // exit code 1, leaving every file as it was. (A call that works is the
    // smoke run's; the default set takes too long for the suite.)
    void programRefuses_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said"); // within the one line on stderr
        const QString taken = QStringLiteral("exists; not replaced");
        QTest::newRow("a catalogue of the user's") << QStringList{"mine.klt"} << QStringList{"mine.klt", "1", "8"}
                                                   << "mine.klt: " + taken;
        QTest::newRow("a link to nothing") << QStringList{"mine.klt@"} << QStringList{"mine.klt", "1", "8"}
                                           << "mine.klt: " + taken;
        QTest::newRow("the first of the set in the folder")
            << QStringList{"set/", "set/small.klt"} << QStringList{"set"} << "small.klt: " + taken;
        QTest::newRow("the last of the set in the folder")
            << QStringList{"set/", "set/huge.klt"} << QStringList{"set"} << "huge.klt: " + taken;
        QTest::newRow("a folder whose parent is missing")
            << QStringList{} << QStringList{"typo/set"} << "typo/set: no such folder";
        QTest::newRow("a folder that is a file") << QStringList{"set"} << QStringList{"set"} << "set: not a folder";
        // After "--" the "-2" is a name, not an unknown option, so the refusal comes from the size
        // rule.
        QTest::newRow("a size that cannot be") << QStringList{} << QStringList{"y", "1", "--", "-2"}
                                               << "each carrier holds 8 to 20 songs";
    }
    void programRefuses()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const QString folder = testsupport::environment().newFolder("refused");
        layDown(folder, before);
        const QStringList state = stateOf(folder);

        QProcess p;
        p.setWorkingDirectory(folder);
        // Standard input is the null device, so the program cannot wait for input.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("PLATORIX_BIN_DIR") + "/make_catalogue", arguments);
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        // -1 waits without a time limit.
        QVERIFY(p.waitForFinished(-1));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        // A refusal writes nothing on standard output.
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
        QVERIFY2(err.startsWith("make_catalogue: ") && err.contains(said), qPrintable(err));
        // Exactly one line, ending in a line break.
        QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, qPrintable(err));
        QCOMPARE(stateOf(folder), state);
    }

    // --help ends a program with 0 wherever it stands; an option the program
    // does not know, or one without its value, ends it with 2 before anything
    // is taken for a name.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("valueOptions");
        QTest::addColumn<int>("exitCode"); // -1: the program goes on
        QTest::addColumn<QStringList>("operands");
        QTest::addColumn<QString>("seed");
        const QStringList none;
        const QStringList seed{"--seed"};
        QTest::newRow("nothing") << none << none << -1 << none << QString();
        QTest::newRow("names") << QStringList{"a.klt", "b"} << none << -1 << QStringList{"a.klt", "b"} << QString();
        QTest::newRow("--help") << QStringList{"--help"} << none << 0 << none << QString();
        QTest::newRow("-h") << QStringList{"-h"} << none << 0 << none << QString();
        // --help wins even after a name and an unknown option.
        QTest::newRow("--help after a wrong option") << QStringList{"x", "--bogus", "--help"} << none << 0 << none
                                                     << QString();
        QTest::newRow("misspelt --help") << QStringList{"--hepl"} << none << 2 << none << QString();
        QTest::newRow("unknown short option") << QStringList{"folder", "-x"} << none << 2 << none << QString();
        QTest::newRow("option with its value") << QStringList{"--seed", "7", "f.klt"} << seed << -1
                                               << QStringList{"f.klt"} << "7";
        // --seed as the last argument has no value, so 2.
        QTest::newRow("option without its value") << QStringList{"--seed"} << seed << 2 << none << QString();
        // --seed is unknown when valueOptions does not list it.
        QTest::newRow("option of another program") << QStringList{"--seed", "7"} << none << 2 << none << QString();
        // After "--" even "--help" and "-x" are names.
        QTest::newRow("-- ends the options") << QStringList{"--", "--help", "-x"} << none << -1
                                             << QStringList{"--help", "-x"} << QString();
        QTest::newRow("a lone dash is a name") << QStringList{"-"} << none << -1 << QStringList{"-"} << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, valueOptions);
        QFETCH(int, exitCode);
        QFETCH(QStringList, operands);
        QFETCH(QString, seed);
        const bench::CommandLine line = bench::ReadCommandLine(arguments, "usage: test\n", valueOptions);
        // value_or(-1) turns "the program goes on" into the -1 the rows use.
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        if (exitCode < 0) {
            QCOMPARE(line.operands, operands);
            // A missing --seed yields an empty QString, which the rows without a seed expect.
            QCOMPARE(line.values.value(QStringLiteral("--seed")), seed);
        }
    }

    void numberOperand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("a number") << "2000" << 20 << 2000;
        QTest::newRow("the least") << "20" << 20 << 20;
        QTest::newRow("below the least") << "19" << 20 << -1;
        QTest::newRow("an option") << "--help" << 1 << -1;
        QTest::newRow("a word") << "many" << 1 << -1;
        QTest::newRow("digits then more") << "100k" << 1 << -1;
        QTest::newRow("blanks around") << " 5" << 1 << -1;
        QTest::newRow("a sign") << "+5" << 1 << -1;
        // 99999999999 exceeds the limit of 1 << 24 and also any int.
        QTest::newRow("beyond the most") << "99999999999" << 1 << -1;
        QTest::newRow("empty") << "" << 0 << -1;
    }
    void numberOperand()
    {
        QFETCH(QString, text);
        QFETCH(int, least);
        QFETCH(int, expected);
        // The limit 1 << 24 is 16777216; expected -1 stands for a refusal.
        QCOMPARE(bench::NumberOperand(text, least, 1 << 24).value_or(-1), expected);
    }
};

PLATORIX_TEST_MAIN(TestMakeCatalogue)
#include "tst_make_catalogue.moc"
