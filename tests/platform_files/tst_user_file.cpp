#include "platform/files/locked_file.h"
#include "platform/files/open_here.h"
#include "platform/files/owned_removal.h"
#include "platform/files/owned_temp_folder.h"
#include "platform/files/user_file.h"
#include "platform/steps/write_steps.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::UserFileState;

Q_DECLARE_METATYPE(platform::UserFileState)

namespace {

constexpr char kPrefix[] = "platorix-source-";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A folder as an import's copy leaves it: a few files and a subfolder.
void fillFolder(const QString &folder, int files)
{
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    for (int i = 0; i < files; ++i) {
        writeFile(folder + QStringLiteral("/f%1").arg(i), "data");
        writeFile(folder + QStringLiteral("/sub/g%1").arg(i), "data");
    }
}

// The state openUserFile gives a file of the folder as another,
// unprivileged user (uid and gid 65534): a child that enters the folder and
// then drops root's rights. 16 is added when the file's open state disagrees
// with the answer; -1 when the child could not become that user.
int openedAsAnotherUser(const QString &folder, const QString &name)
{
    const QByteArray where = QFile::encodeName(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(where.constData()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0
            || ::setuid(65534) != 0 || ::getuid() != 65534)
            ::_exit(255);
        // As a user starts the program: its own descriptors readable in /proc.
        ::prctl(PR_SET_DUMPABLE, 1);
        QFile file;
        const UserFileState state = platform::openUserFile(file, name);
        ::_exit(int(state) + (file.isOpen() != (state == UserFileState::Regular) ? 16 : 0));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

int countFiles(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

class TstUserFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QString temp_;
    int round_ = 0;

    // A new empty folder, the temporary folder of this test function's row.
    QString freshTemp()
    {
        temp_ = dir_.filePath(QStringLiteral("tmp%1").arg(++round_));
        [&] { QVERIFY(QDir().mkpath(temp_)); }();
        qputenv("TMPDIR", QFile::encodeName(temp_));
        return temp_;
    }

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
        QTest::addColumn<UserFileState>("noLinks"); // opened with links refused
        const auto link = UserFileState::Unreadable;
        QTest::newRow("regular") << "plain.csv" << UserFileState::Regular << UserFileState::Regular;
        QTest::newRow("link to regular") << "link.csv" << UserFileState::Regular << link;
        QTest::newRow("missing") << "none.csv" << UserFileState::Missing << UserFileState::Missing;
        QTest::newRow("dangling link") << "dangling.csv" << UserFileState::Missing << link;
        QTest::newRow("empty name") << "" << UserFileState::Missing << UserFileState::Missing;
        QTest::newRow("fifo") << "fifo.csv" << UserFileState::NotRegular << UserFileState::NotRegular;
        QTest::newRow("link to fifo") << "fifo-link.csv" << UserFileState::NotRegular << link;
        QTest::newRow("link to /dev/zero") << "zero.csv" << UserFileState::NotRegular << link;
        QTest::newRow("folder") << "folder.csv" << UserFileState::NotRegular << UserFileState::NotRegular;
    }

    // A FIFO without a writer must not hold the open: the deadline catches a hang.
    void states()
    {
        QFETCH(QString, name);
        QFETCH(UserFileState, state);
        QFETCH(UserFileState, noLinks);
        const QString target = name.isEmpty() ? QString() : dir_.filePath(name);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(platform::checkUserFile(target), state);
        QFile file;
        QCOMPARE(platform::openUserFile(file, target), state);
        QVERIFY(testsupport::notHung(clock, 30000));
        QCOMPARE(file.isOpen(), state == UserFileState::Regular);
        if (file.isOpen()) {
            QCOMPARE(file.readAll(), QByteArray("a,b\n"));
            QCOMPARE(file.openMode(), QIODevice::ReadOnly);
        }
        char start[5] = {};
        QCOMPARE(platform::readStartOfFile(target, start, 4), state == UserFileState::Regular);
        QCOMPARE(platform::readStartOfFile(target, start, 5), false); // longer than the file
        UserFileState refused = UserFileState::Regular;
        const int fd = platform::openRegularFile(target, refused, platform::Links::Refuse);
        QVERIFY(testsupport::notHung(clock, 30000));
        QCOMPARE(refused, noLinks);
        QCOMPARE(fd >= 0, noLinks == UserFileState::Regular);
        if (fd >= 0) {
            // Reads wait for data as on any file, once it is known to be one.
            QCOMPARE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            QCOMPARE(::pread(fd, start, 4, 0), ssize_t(4));
            QCOMPARE(QByteArray(start, 4), QByteArray("a,b\n"));
            ::close(fd);
        }
    }

    void unreadable()
    {
        if (::geteuid() == 0) {
            // Root reads every file: the open is tried as another user, in a
            // folder that user may enter, on that user's own files; the
            // readable one shows that the child reaches them.
            const QString folder = path("another-user");
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
            for (const char *name : {"open.csv", "locked.csv"}) {
                const QString file = folder + QLatin1Char('/') + QLatin1String(name);
                writeFile(file, "a,b\n");
                QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
            }
            QVERIFY(QFile::setPermissions(folder + QStringLiteral("/locked.csv"), QFileDevice::WriteOwner));
            QCOMPARE(openedAsAnotherUser(folder, QStringLiteral("open.csv")), int(UserFileState::Regular));
            QCOMPARE(openedAsAnotherUser(folder, QStringLiteral("locked.csv")), int(UserFileState::Unreadable));
            return;
        }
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
        const int fd = testsupport::holdRecordLock(held);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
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

    void cleanUpTakesOnlyAbandonedFoldersOfThisUser_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::newRow("abandoned, this user's") << "platorix-source-a1B2c3" << "" << true;
        QTest::newRow("another user's (stand-in owner)") << "platorix-source-a1B2c3" << "other owner" << false;
        QTest::newRow("another uid (root only)") << "platorix-source-a1B2c3" << "chown" << false;
        QTest::newRow("open to others") << "platorix-source-a1B2c3" << "0755" << false;
        QTest::newRow("longer name") << "platorix-source-a1B2c3d" << "" << false;
        QTest::newRow("much longer name") << "platorix-source-of-the-user" << "" << false;
        QTest::newRow("held by its living import") << "" << "held" << false;
    }
    // Only this user's own abandoned copies go, whatever else is named alike.
    void cleanUpTakesOnlyAbandonedFoldersOfThisUser()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(bool, removed);
        const QString temp = freshTemp();
        std::unique_ptr<platform::OwnedTempFolder> living;
        QString folder = temp + QLatin1Char('/') + name;
        if (how == QLatin1String("held")) {
            living = std::make_unique<platform::OwnedTempFolder>(QString::fromLatin1(kPrefix));
            QVERIFY(living->isValid());
            folder = living->path();
        }
        fillFolder(folder, 3);
        if (how == QLatin1String("chown")) {
            if (::geteuid() != 0)
                QSKIP("only root gives a folder to another user");
            for (const QString &p : {folder, folder + QStringLiteral("/f0"), folder + QStringLiteral("/sub")})
                QCOMPARE(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
        }
        if (how == QLatin1String("0755"))
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        if (how == QLatin1String("other owner"))
            platform::setCleanupOwnerForTests(::geteuid() + 1);
        platform::OwnedTempFolder::removeAbandoned(QString::fromLatin1(kPrefix));
        platform::setCleanupOwnerForTests(uid_t(-1));
        QCOMPARE(!QFileInfo::exists(folder), removed);
        if (!removed)
            QCOMPARE(countFiles(folder), 6);
    }

    void cleanUpNeverFollowsALink_data()
    {
        QTest::addColumn<QString>("swapped"); // below the abandoned folder
        QTest::newRow("the folder") << "";
        QTest::newRow("its subfolder") << "sub";
    }
    // A folder swapped for a link to the user's own files between the check
    // and the removal: the files stay.
    void cleanUpNeverFollowsALink()
    {
        QFETCH(QString, swapped);
        const QString temp = freshTemp();
        const QString victim = temp + QStringLiteral("/../victim%1").arg(round_);
        QVERIFY(QDir().mkpath(victim));
        for (int i = 0; i < 50; ++i)
            writeFile(victim + QStringLiteral("/song%1.flac").arg(i), "music");
        const QString folder = temp + QStringLiteral("/platorix-source-Zz9Zz9");
        fillFolder(folder, 3);
        const QString target = swapped.isEmpty() ? folder : folder + QLatin1Char('/') + swapped;
        bool swappedIn = false;
        testsupport::plantStep("temp clean-up: checked", [&] {
            swappedIn = QFile::rename(target, temp + QStringLiteral("/moved")) && QFile::link(victim, target);
        });
        platform::OwnedTempFolder::removeAbandoned(QString::fromLatin1(kPrefix));
        testsupport::unplantStep();
        QVERIFY(swappedIn);
        QCOMPARE(countFiles(victim), 50);
    }

    // A link named like an abandoned copy, in place before the clean-up starts,
    // leading to a private folder of the user (as ~/.ssh is): neither the
    // folder nor anything in it goes.
    void cleanUpLeavesALinkPlantedBeforeIt()
    {
        const QString temp = freshTemp();
        const QString victim = temp + QStringLiteral("/../private%1").arg(round_);
        fillFolder(victim, 3); // 0700, this user's, like a folder of the clean-up's own
        const QString link = temp + QStringLiteral("/platorix-source-Ab12Cd");
        QVERIFY(QFile::link(victim, link));
        platform::OwnedTempFolder::removeAbandoned(QString::fromLatin1(kPrefix));
        QCOMPARE(countFiles(victim), 6);
        QVERIFY(QFileInfo(victim + QStringLiteral("/sub")).isDir());
    }

    // A creator that finds its new file busy leaves it: the holder made it
    // its own between the create and the lock, and is writing into it.
    void creatorLeavesTheHoldersFile()
    {
        const QString file = path("held-new.log");
        int holder = -1;
        testsupport::plantStep("locked file: created", [&] {
            holder = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
            if (holder >= 0 && ::flock(holder, LOCK_EX) == 0)
                (void)!::write(holder, "holder", 6);
        });
        platform::LockedFile creator;
        const auto result = creator.open(file, O_RDWR | O_CREAT, 0);
        testsupport::unplantStep();
        QVERIFY(holder >= 0);
        QCOMPARE(result, platform::LockedFile::Result::Busy);
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("holder"));
        ::close(holder);
    }

    // The holder, another program, renames a new file over the name while
    // we wait: the waiter ends up holding the new file, not the old one.
    // (Within one program a file open already is refused outright.)
    void waiterLocksTheFileRenamedIn()
    {
        const QString file = path("renamed.log");
        writeFile(file, "old");
        int ready[2], release[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(release), 0);
        const pid_t holder = ::fork();
        QVERIFY(holder >= 0);
        if (holder == 0) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
            char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0); // the lock goes with the program
        }
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        QCOMPARE(byte, 'y');
        bool renamed = false;
        testsupport::plantStep("locked file: waiting", [&] {
            writeFile(file + QStringLiteral(".new"), "new");
            renamed = ::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                               QFile::encodeName(file).constData()) == 0;
            (void)!::write(release[1], "x", 1);
            ::waitpid(holder, nullptr, 0);
        });
        platform::LockedFile waiter;
        const auto result = waiter.open(file, O_RDWR, 5000);
        testsupport::unplantStep();
        QVERIFY(renamed);
        QCOMPARE(result, platform::LockedFile::Result::Locked);
        struct stat held {}, named {};
        QCOMPARE(::fstat(waiter.descriptor(), &held), 0);
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &named), 0);
        QCOMPARE(held.st_ino, named.st_ino);
        char buffer[8] = {};
        QCOMPARE(::pread(waiter.descriptor(), buffer, sizeof buffer, 0), ssize_t(3));
        QCOMPARE(QByteArray(buffer), QByteArray("new"));
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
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
