// The temporary copy an import from another catalogue reads: a program
// killed during the import leaves it behind, the next import takes it away,
// and a copy whose import still runs stays.

#include "catalogue/catalogue.h"
#include "exchange/catalogue_import.h"
#include "tests/main_window/fixture.h"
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
