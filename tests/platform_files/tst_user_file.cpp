#include "platform/files/locked_file.h"
#include "platform/files/open_here.h"
#include "platform/files/user_file.h"
#include "tests/support/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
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

    // A file this process holds a record lock on, as the database engine holds its open
    // catalogue, is judged through the descriptor it has and refused for reading and
    // writing: closing a descriptor of our own would drop that lock.
    void heldHereKeepsItsLock_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("name");
        QTest::newRow("checked") << "check" << "held.klt";
        QTest::newRow("checked through a link") << "check" << "held-link.klt";
        QTest::newRow("opened for reading") << "open" << "held.klt";
        QTest::newRow("opened for reading through a link") << "open" << "held-link.klt";
        QTest::newRow("locked for writing") << "lock" << "held.klt";
        QTest::newRow("locked for writing through a link") << "lock" << "held-link.klt";
        QTest::newRow("copied") << "copy" << "held.klt";
    }
    void heldHereKeepsItsLock()
    {
        QFETCH(QString, use);
        QFETCH(QString, name);
        const QString held = path("held.klt");
        if (!QFile::exists(held)) {
            QFile f(held);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SQLite format 3");
            f.close();
            QVERIFY(QFile::link(held, path("held-link.klt")));
        }
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        QCOMPARE(::fcntl(fd, F_SETLK, &lock), 0);
        QCOMPARE(testsupport::recordLocksHeld(held), 1);

        if (use == QLatin1String("check")) {
            QCOMPARE(platform::checkUserFile(path(name.toLatin1().constData())), UserFileState::Regular);
        } else if (use == QLatin1String("open")) {
            QFile file;
            QCOMPARE(platform::openUserFile(file, path(name.toLatin1().constData())), UserFileState::Unreadable);
            QVERIFY(!file.isOpen());
        } else if (use == QLatin1String("copy")) {
            const QString copy = path("held-copy.klt");
            QFile::remove(copy);
            QVERIFY(platform::copyFile(path(name.toLatin1().constData()), copy));
            QFile copied(copy);
            QVERIFY(copied.open(QIODevice::ReadOnly));
            QCOMPARE(copied.readAll(), QByteArray("SQLite format 3"));
            QVERIFY(!platform::copyFile(held, copy)); // never over a file that is there
        } else {
            platform::LockedFile target;
            QCOMPARE(target.open(path(name.toLatin1().constData()), O_RDWR | O_APPEND | O_CREAT), platform::LockedFile::Result::Busy);
            QVERIFY(!target.held());
        }
        QCOMPARE(testsupport::recordLocksHeld(held), 1);
        QCOMPARE(platform::descriptorOpenHere(path(name.toLatin1().constData())), fd);
        QCOMPARE(platform::descriptorOpenHere(path("plain.csv")), -1);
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
