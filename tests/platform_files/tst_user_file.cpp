#include "platform/files/user_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::UserFileState;

Q_DECLARE_METATYPE(platform::UserFileState)

class TstUserFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QFile plain(path("plain.csv"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("a,b\n");
        plain.close();
        QVERIFY(QFile::link(path("plain.csv"), path("link.csv")));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("zero.csv")));
        QVERIFY(QFile::link(path("gone.csv"), path("dangling.csv")));
        QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.csv")).constData(), 0600), 0);
        QVERIFY(QFile::link(path("fifo.csv"), path("fifo-link.csv")));
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("folder.csv")));
        QFile locked(path("locked.csv"));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        QVERIFY(QFile::setPermissions(path("locked.csv"), QFileDevice::WriteOwner));
    }

    void states_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<UserFileState>("state");
        QTest::newRow("regular") << "plain.csv" << UserFileState::Regular;
        QTest::newRow("link to regular") << "link.csv" << UserFileState::Regular;
        QTest::newRow("missing") << "none.csv" << UserFileState::Missing;
        QTest::newRow("dangling link") << "dangling.csv" << UserFileState::Missing;
        QTest::newRow("empty name") << "" << UserFileState::Missing;
        QTest::newRow("fifo") << "fifo.csv" << UserFileState::NotRegular;
        QTest::newRow("link to fifo") << "fifo-link.csv" << UserFileState::NotRegular;
        QTest::newRow("link to /dev/zero") << "zero.csv" << UserFileState::NotRegular;
        QTest::newRow("folder") << "folder.csv" << UserFileState::NotRegular;
    }

    // A FIFO without a writer must not hold the open: the deadline catches a hang.
    void states()
    {
        QFETCH(QString, name);
        QFETCH(UserFileState, state);
        const QString target = name.isEmpty() ? QString() : dir_.filePath(name);
        const QDeadlineTimer deadline(5000);
        QCOMPARE(platform::checkUserFile(target), state);
        QFile file;
        QCOMPARE(platform::openUserFile(file, target), state);
        QVERIFY(!deadline.hasExpired());
        QCOMPARE(file.isOpen(), state == UserFileState::Regular);
        if (file.isOpen()) {
            QCOMPARE(file.readAll(), QByteArray("a,b\n"));
            QCOMPARE(file.openMode(), QIODevice::ReadOnly);
        }
    }

    void unreadable()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QFile file;
        QCOMPARE(platform::openUserFile(file, path("locked.csv")), UserFileState::Unreadable);
        QVERIFY(!file.isOpen());
    }

    // The descriptor is the file's own: closing the QFile closes it, reads block normally.
    void descriptorOwned()
    {
        int fd = -1;
        {
            QFile file;
            QCOMPARE(platform::openUserFile(file, path("plain.csv")), UserFileState::Regular);
            fd = file.handle();
            QVERIFY(fd >= 0);
            QVERIFY(!(::fcntl(fd, F_GETFL) & O_NONBLOCK));
        }
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
    }
};

QTEST_GUILESS_MAIN(TstUserFile)
#include "tst_user_file.moc"
