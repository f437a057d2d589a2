// A helper program given a name it cannot read as a file says so in one line
// on stderr and ends with 1, so that a missing file is never taken for a file
// without contents.

#include "platform/process/readable_file.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString binDir() { return qEnvironmentVariable("PLATORIX_BIN_DIR"); }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Makes what the name stands for in folder; returns the name to give.
QString make(const QString &kind, const QString &folder)
{
    const QDir here(folder);
    if (kind == QLatin1String("missing"))
        return here.absoluteFilePath(QStringLiteral("no-such-file.cue"));
    if (kind == QLatin1String("folder")) {
        here.mkdir(QStringLiteral("a-folder.cue"));
        return here.absoluteFilePath(QStringLiteral("a-folder.cue"));
    }
    if (kind == QLatin1String("fifo")) {
        const QString path = here.absoluteFilePath(QStringLiteral("a-fifo.cue"));
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
            return {};
        return path;
    }
    if (kind == QLatin1String("dash"))
        return QStringLiteral("-"); // looked up in the folder the program runs in, where it is not
    if (kind == QLatin1String("empty file")) {
        const QString path = here.absoluteFilePath(QStringLiteral("empty.cue"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        return path;
    }
    return {};
}

} // namespace

class TestNamedFile : public QObject {
    Q_OBJECT

private slots:
    // The check itself, on what no program run here could be given safely.
    void whyUnreadable_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("reason"); // empty: readable
        QTest::newRow("a character device") << QByteArray("/dev/null") << "not a regular file";
        QTest::newRow("no name") << QByteArray() << systemReason(ENOENT);
        QTest::newRow("a folder") << QByteArray("/") << systemReason(EISDIR);
        // A disc drive is a block device: looked for among those there, readable here.
        QByteArray device;
        for (const QFileInfo &info : QDir(QStringLiteral("/dev")).entryInfoList(QDir::System)) {
            struct stat st {};
            const QByteArray path = QFile::encodeName(info.filePath());
            if (::stat(path.constData(), &st) == 0 && S_ISBLK(st.st_mode) && info.isReadable()) {
                device = path;
                break;
            }
        }
        if (!device.isEmpty())
            QTest::newRow("a block device") << device << QString();
    }
    void whyUnreadable()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, reason);
        QCOMPARE(platform::whyUnreadable(name).value_or(QString()), reason);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason"); // empty: nothing said at all
        const QString missing = systemReason(ENOENT);
        const QString folder = systemReason(EISDIR);
        const QString notAFile = QStringLiteral("not a regular file");
        const QStringList none;
        const QStringList workbook{QStringLiteral("--workbook")};
        const QString toc = QStringLiteral("platorix-toc-reader");
        const QString xls = QStringLiteral("platorix-xls-reader");
        const QString regsvr = QStringLiteral("platorix-regsvr");
        QTest::newRow("toc: missing") << toc << none << "missing" << 1 << missing;
        QTest::newRow("toc: folder") << toc << none << "folder" << 1 << folder;
        QTest::newRow("toc: a dash") << toc << none << "dash" << 1 << missing;
        QTest::newRow("toc: fifo") << toc << none << "fifo" << 1 << notAFile;
        // A file that can be read but holds no table of contents is no failure.
        QTest::newRow("toc: empty file") << toc << none << "empty file" << 0 << QString();
        QTest::newRow("xls: missing") << xls << none << "missing" << 1 << missing;
        QTest::newRow("xls: folder") << xls << none << "folder" << 1 << folder;
        QTest::newRow("xls: fifo") << xls << none << "fifo" << 1 << notAFile;
        QTest::newRow("xls workbook: missing") << xls << workbook << "missing" << 1 << missing;
        QTest::newRow("xls workbook: folder") << xls << workbook << "folder" << 1 << folder;
        QTest::newRow("regsvr: missing") << regsvr << none << "missing" << 1 << missing;
        QTest::newRow("regsvr: folder") << regsvr << none << "folder" << 1 << folder;
        QTest::newRow("regsvr -u: folder") << regsvr << QStringList{QStringLiteral("-u")} << "folder" << 1 << folder;
        QTest::newRow("regsvr --info: folder") << regsvr << QStringList{QStringLiteral("--info")} << "folder" << 1
                                               << folder;
        QTest::newRow("regsvr -s: folder") << regsvr << QStringList{QStringLiteral("-s")} << "folder" << 1
                                           << QString();
    }
    void refused()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        const QString folder = testsupport::environment().newFolder(QStringLiteral("named"));
        const QString name = make(kind, folder);
        QVERIFY(!name.isEmpty());

        QProcess p;
        p.setWorkingDirectory(folder);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(binDir() + QLatin1Char('/') + program, options + QStringList{name});
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        // No time limit: a program that waited on the FIFO would be the failure.
        QVERIFY(p.waitForFinished(-1));
        const QByteArray out = p.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(out, QByteArray());
        if (reason.isEmpty()) {
            QCOMPARE(err, QString());
            return;
        }
        // One line: the program, the name as given, the reason.
        QCOMPARE(err, QStringLiteral("%1: %2: %3\n").arg(program, name, reason));
    }
};

PLATORIX_TEST_MAIN(TestNamedFile)
#include "tst_named_file.moc"
