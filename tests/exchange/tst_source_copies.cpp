// The temporary copy an import from another catalogue reads: a program
// killed during the import leaves it behind, the next import takes it away,
// and a copy whose import still runs stays. The copy holds what the other
// program committed, whatever it is in the middle of.

#include "catalogue/catalogue.h"
#include "exchange/catalogue_import.h"
#include "tests/main_window/fixture.h"
#include "shared/failure_text.h"
#include "shared/taal.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Every file below the temporary folder.
QStringList temporaryFiles()
{
    QStringList files;
    QDirIterator it(QDir::tempPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(QDir::tempPath()).relativeFilePath(it.next());
    files.sort();
    return files;
}

// --hold SOURCE: opens the source as the import does, says so and waits to be killed.
void holdIfAsked(int argc, char **argv)
{
    if (argc != 3 || std::string(argv[1]) != "--hold")
        return;
    QCoreApplication app(argc, argv);
    std::optional<SourceCatalogue> source = OpenSourceCatalogue(QString::fromLocal8Bit(argv[2]));
    std::puts(source ? "held" : "failed");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// The other program's uncommitted changes: values no committed row holds.
constexpr char kUncommittedTime[] = "UPDATE \"Klanto\" SET \"Tijd\" = 0.5";
constexpr char kUncommittedPrice[] = "UPDATE \"CdInfo\" SET \"Prijs\" = 4242";

// What the import would read of the source: songs, songs and carriers with
// the other program's uncommitted values.
QString sourceContent(dao::Database &db)
{
    dao::Recordset rs = db.openRecordset(QStringLiteral(
        "SELECT (SELECT count(*) FROM \"Klanto\"), (SELECT count(*) FROM \"Klanto\" WHERE \"Tijd\" = 0.5),"
        " (SELECT count(*) FROM \"CdInfo\"), (SELECT count(*) FROM \"CdInfo\" WHERE \"Prijs\" = 4242)"));
    return QStringLiteral("songs %1, uncommitted times %2, carriers %3, uncommitted prices %4")
        .arg(rs.value(0).toInt())
        .arg(rs.value(1).toInt())
        .arg(rs.value(2).toInt())
        .arg(rs.value(3).toInt());
}

} // namespace

class TestSourceCopies : public QObject {
    Q_OBJECT

    QString source_;

private slots:
    void initTestCase()
    {
        mwfix::openLanguageFile();
        mwfix::Catalogue c(QStringLiteral("Source"));
        c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
        c.carrier({QStringLiteral("S-1"), QStringLiteral("Titel"), 0, 0, {}, {}, false, false,
                   {{1, 1, QStringLiteral("Lied"), QStringLiteral("Band"), {}}}});
        source_ = c.path();
    }

    void killedImportLeavesNothingForLong()
    {
        const QStringList before = temporaryFiles();
        QProcess held;
        held.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), source_});
        QVERIFY(held.waitForReadyRead(30000));
        QCOMPARE(held.readLine().trimmed(), QByteArray("held"));
        const QStringList whileHeld = temporaryFiles();
        QVERIFY2(whileHeld.size() > before.size(), "the import reads no copy");

        // A second import meanwhile leaves the living one's copy alone.
        {
            std::optional<SourceCatalogue> other = OpenSourceCatalogue(source_);
            QVERIFY(other);
        }
        QCOMPARE(temporaryFiles(), whileHeld);

        ::kill(pid_t(held.processId()), SIGKILL);
        QVERIFY(held.waitForFinished());
        QCOMPARE(temporaryFiles(), whileHeld);

        // The next import takes away what the killed one left.
        {
            std::optional<SourceCatalogue> next = OpenSourceCatalogue(source_);
            QVERIFY(next);
        }
        QCOMPARE(temporaryFiles(), before);
    }

    // Another program (plain SQLite) in the middle of a write transaction
    // on the source: with a cache of two pages its changes spill into the
    // file itself before it commits; killed, it leaves a hot journal.
    void importReadsOnlyWhatIsCommitted_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::addColumn<int>("cachePages");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("busy"); // the engine cannot have its shared lock

        QTest::newRow("rollback journal, changes in memory") << false << 2000 << false << false;
        QTest::newRow("rollback journal, changes spilled into the file") << false << 2 << false << true;
        QTest::newRow("rollback journal, writer killed: hot journal") << false << 2 << true << false;
        QTest::newRow("write-ahead log, changes in memory") << true << 2000 << false << false;
        QTest::newRow("write-ahead log, changes spilled into the log") << true << 2 << false << false;
        QTest::newRow("write-ahead log, writer killed") << true << 2 << true << false;
    }

    void importReadsOnlyWhatIsCommitted()
    {
        QFETCH(bool, wal);
        QFETCH(int, cachePages);
        QFETCH(bool, killed);
        QFETCH(bool, busy);

        // Songs enough that the table spans many more pages than the cache.
        QString path;
        {
            mwfix::Catalogue c(QStringLiteral("Busy"));
            c.type(0, QStringLiteral("CD")).place(0, QStringLiteral("?"));
            for (int k = 0; k < 30; ++k) {
                mwfix::Carrier carrier{QStringLiteral("S-%1").arg(k), QStringLiteral("Titel %1").arg(k), 0, 0, 10, QVariant(), false, false, {}};
                for (int n = 1; n <= 30; ++n)
                    carrier.songs.append({1, n, QStringLiteral("Lied %1-%2 ").arg(k).arg(n).leftJustified(40, QLatin1Char('x')),
                                          QStringLiteral("Band"), mwfix::tijd(0, 3, 0)});
                c.carrier(carrier);
            }
            path = c.path();
        }
        const QString committed = QStringLiteral("songs 900, uncommitted times 0, carriers 30, uncommitted prices 0");

        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(SQLITE_PROGRAM),
                    {path, wal ? QStringLiteral("PRAGMA journal_mode=WAL") : QStringLiteral("PRAGMA journal_mode=DELETE"),
                     QStringLiteral("PRAGMA cache_size=%1").arg(cachePages), QStringLiteral("BEGIN"),
                     QString::fromLatin1(kUncommittedTime), QString::fromLatin1(kUncommittedPrice)});
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
        if (!wal && cachePages == 2)
            QVERIFY2(QFileInfo(path + QStringLiteral("-journal")).size() > 0, "the other program wrote no journal");
        if (killed) {
            other.kill();
            QVERIFY(other.waitForFinished());
        }

        if (busy) {
            // Refused while the other program holds the file, and told so.
            bool refused = false;
            try {
                OpenSourceCatalogue(path);
            } catch (const dao::Error &e) {
                refused = true;
                QCOMPARE(StorageFailureOf(e), StorageFailure::Held);
            }
            QVERIFY2(refused, "uncommitted changes in the file were read");
            testsupport::ScriptedAnswerer answers;
            ImportMdb(path);
            QCOMPARE(answers.texts(),
                     QStringList{GetTaalTekst({kTextCatalogueInUse}) + QLatin1Char('\n') + QDir::toNativeSeparators(path)});
            // Once it has rolled back, every committed row is read.
            other.write("ROLLBACK\n");
            QVERIFY(other.waitForReadyRead(30000));
            QCOMPARE(other.readLine().trimmed(), QByteArray("ok"));
        }

        std::optional<SourceCatalogue> source;
        try {
            source = OpenSourceCatalogue(path);
        } catch (const dao::Error &e) {
            QFAIL(qPrintable(e.text()));
        }
        QVERIFY(source);
        QCOMPARE(sourceContent(source->db), committed);
        source.reset();

        if (!killed) {
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
        }
        // The source itself still holds what was committed.
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(path, dao::OpenMode::ReadOnly);
        QCOMPARE(sourceContent(db), committed);
    }
};

int main(int argc, char **argv)
{
    holdIfAsked(argc, argv);
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    TestSourceCopies tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_source_copies.moc"
