#include "tests/catalogue/catalogue_fixture.h"

#include "platform/files/owned_removal.h"
#include "platform/steps/write_steps.h"
#include "tests/support/recorded_syncs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace catfix;

namespace {

// A catalogue with rows of every kind, so a copy that loses anything shows.
QString filledCatalogue(const QString &folder)
{
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("A.klt"));
    CreateCatalogus(path);
    dao::Database db = openDb(path);
    addType(db, 0, QStringLiteral("CD"));
    addType(db, 1, QStringLiteral("Cassette"));
    addPlace(db, 0, QStringLiteral("?"));
    addPlace(db, 3, QStringLiteral("Kast"));
    for (int c = 0; c < 40; ++c) {
        const QString serie = QStringLiteral("S-%1").arg(c, 3, 10, QLatin1Char('0'));
        addCarrier(db, serie, QStringLiteral("Titel %1").arg(c % 7), c % 2, c % 3 ? 0 : 3, c % 5 == 0);
        for (int s = 1; s <= 12; ++s)
            addSong(db, serie, 1 + s / 7, s, QStringLiteral("Lied %1 “%2”").arg(s).arg(c),
                    s == 4 ? QVariant() : QVariant(QStringLiteral("Uitvoerder %1").arg(s % 4)));
    }
    dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
    rs.edit();
    rs.setValue(QStringLiteral("Prijs"), 12.34);
    rs.setValue(QStringLiteral("KoopDatum"), QDate(1999, 12, 31));
    rs.update();
    db.close();
    return path;
}

// A catalogue of its own size: songs of carriers "<tag>-<n>".
QString catalogueOf(const QString &folder, const QString &fileName, const QString &tag, int carriers)
{
    const QString path = QDir(folder).absoluteFilePath(fileName);
    CreateCatalogus(path);
    dao::Database db = openDb(path);
    addType(db, 0, QStringLiteral("CD"));
    addPlace(db, 0, QStringLiteral("?"));
    db.beginTrans();
    for (int c = 0; c < carriers; ++c) {
        const QString serie = QStringLiteral("%1-%2").arg(tag).arg(c);
        addCarrier(db, serie, tag + QStringLiteral(" titel"));
        for (int s = 1; s <= 10; ++s)
            addSong(db, serie, 1, s, QStringLiteral("%1 lied %2").arg(tag).arg(s), QStringLiteral("Uitvoerder"));
    }
    db.commitTrans();
    db.close();
    return path;
}

QByteArray contentHash(const QStringList &contents)
{
    return QCryptographicHash::hash(contents.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}

int rowCount(const QString &path, const QString &table)
{
    dao::Database db = openDb(path);
    const int n = db.openTable(table).recordCount();
    db.close();
    return n;
}

// A second program: the holder of a catalogue, or a repair of its own.
class Helper {
public:
    Helper(const char *program, const QStringList &arguments)
    {
        process_.start(QString::fromLocal8Bit(program), arguments);
    }
    ~Helper()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The next line it prints, without the line end.
    QByteArray line()
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(20000))
                return "(no answer)";
        return process_.readLine().trimmed();
    }
    void say(const QByteArray &text) { process_.write(text + "\n"); }
    // Exit code once it ended of itself; -1 otherwise.
    int finish()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    QByteArray rest()
    {
        process_.waitForFinished(30000);
        return process_.readAll();
    }

private:
    QProcess process_;
};

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A message as the repair tells it: the texts joined by blanks, the detail
// after an empty line.
QString told(const QList<int> &texts, const QString &detail)
{
    QStringList parts;
    for (int n : texts)
        parts << Texts::of(n);
    return parts.join(QLatin1Char(' ')) + QStringLiteral("\n\n") + detail;
}

// Runs work in a child process as the stand-in user 65534 and returns what
// it returns (-1: the child did not end by itself). Root may write every
// file and folder, so what another user meets is tried as that user.
int asOtherUser(const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() != 65534)
            ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool writeWhole(const char *file, const std::string &text)
{
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Runs work in a child process with a mount namespace of its own, once
// mount has set up what the child is to see there (nothing outside the
// child sees it). 77 when the system gives the child no such namespace, or
// mount fails.
int inMountNamespace(const std::function<bool()> &mount, const std::function<int()> &work)
{
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    const bool root = ::geteuid() == 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        if (!root
            && (!writeWhole("/proc/self/setgroups", "deny") || !writeWhole("/proc/self/uid_map", uid + ' ' + uid + " 1")
                || !writeWhole("/proc/self/gid_map", gid + ' ' + gid + " 1")))
            ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount())
            ::_exit(77);
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs work in a child process that sees the folder on a read-only medium:
// the folder bound read-only onto itself.
int onReadOnlyMedium(const QString &folder, const std::function<int()> &work)
{
    const QByteArray path = QFile::encodeName(folder);
    return inMountNamespace(
        [&] {
            return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
                   && ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0
                   && ::access(path.constData(), W_OK) != 0 && errno == EROFS;
        },
        work);
}

// Runs work in a child process that sees the folder as a small disk of its
// own (a memory file system mounted with options, e.g. its size in bytes).
int onSmallDisk(const QString &folder, const QByteArray &options, const std::function<int()> &work)
{
    const QByteArray path = QFile::encodeName(folder);
    return inMountNamespace(
        [&] { return ::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) == 0; }, work);
}

// A file system beneath the engine's default one of this process, which
// passes everything through until armed; armed, it refuses every write into
// a file whose name holds the part given, as the system does when the
// user's disk quota is used up (the kernel here may keep no quotas).
struct QuotaFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool refused;
};

sqlite3_vfs *beneath = nullptr;
QByteArray refusedPart; // empty: not armed

sqlite3_file *quotaReal(sqlite3_file *f) { return reinterpret_cast<QuotaFile *>(f)->real; }

int quotaClose(sqlite3_file *f)
{
    const int rc = quotaReal(f)->pMethods->xClose(quotaReal(f));
    f->pMethods = nullptr;
    return rc;
}
int quotaRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return quotaReal(f)->pMethods->xRead(quotaReal(f), b, n, o); }
int quotaWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    if (reinterpret_cast<QuotaFile *>(f)->refused && !refusedPart.isEmpty()) {
        errno = EDQUOT;
        return SQLITE_IOERR_WRITE;
    }
    return quotaReal(f)->pMethods->xWrite(quotaReal(f), b, n, o);
}
int quotaTruncate(sqlite3_file *f, sqlite3_int64 n) { return quotaReal(f)->pMethods->xTruncate(quotaReal(f), n); }
int quotaSync(sqlite3_file *f, int flags) { return quotaReal(f)->pMethods->xSync(quotaReal(f), flags); }
int quotaFileSize(sqlite3_file *f, sqlite3_int64 *n) { return quotaReal(f)->pMethods->xFileSize(quotaReal(f), n); }
int quotaLock(sqlite3_file *f, int l) { return quotaReal(f)->pMethods->xLock(quotaReal(f), l); }
int quotaUnlock(sqlite3_file *f, int l) { return quotaReal(f)->pMethods->xUnlock(quotaReal(f), l); }
int quotaReserved(sqlite3_file *f, int *out) { return quotaReal(f)->pMethods->xCheckReservedLock(quotaReal(f), out); }
int quotaControl(sqlite3_file *f, int op, void *arg)
{
    if (op == SQLITE_FCNTL_LAST_ERRNO && reinterpret_cast<QuotaFile *>(f)->refused && !refusedPart.isEmpty()) {
        *static_cast<int *>(arg) = EDQUOT;
        return SQLITE_OK;
    }
    return quotaReal(f)->pMethods->xFileControl(quotaReal(f), op, arg);
}
int quotaSectorSize(sqlite3_file *f) { return quotaReal(f)->pMethods->xSectorSize(quotaReal(f)); }
int quotaCharacteristics(sqlite3_file *f) { return quotaReal(f)->pMethods->xDeviceCharacteristics(quotaReal(f)); }
int quotaShmMap(sqlite3_file *f, int r, int n, int e, void volatile **p) { return quotaReal(f)->pMethods->xShmMap(quotaReal(f), r, n, e, p); }
int quotaShmLock(sqlite3_file *f, int o, int n, int flags) { return quotaReal(f)->pMethods->xShmLock(quotaReal(f), o, n, flags); }
void quotaShmBarrier(sqlite3_file *f) { quotaReal(f)->pMethods->xShmBarrier(quotaReal(f)); }
int quotaShmUnmap(sqlite3_file *f, int d) { return quotaReal(f)->pMethods->xShmUnmap(quotaReal(f), d); }
int quotaFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return quotaReal(f)->pMethods->xFetch(quotaReal(f), o, n, p); }
int quotaUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return quotaReal(f)->pMethods->xUnfetch(quotaReal(f), o, p); }

const sqlite3_io_methods quotaMethods = {
    3, quotaClose, quotaRead, quotaWrite, quotaTruncate, quotaSync, quotaFileSize, quotaLock, quotaUnlock,
    quotaReserved, quotaControl, quotaSectorSize, quotaCharacteristics, quotaShmMap, quotaShmLock, quotaShmBarrier,
    quotaShmUnmap, quotaFetch, quotaUnfetch,
};

int quotaOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *f = reinterpret_cast<QuotaFile *>(file);
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->real->pMethods = nullptr;
    f->refused = name && !refusedPart.isEmpty() && QByteArray(name).contains(refusedPart);
    const int rc = beneath->xOpen(beneath, name, f->real, flags, outFlags);
    f->base.pMethods = f->real->pMethods ? &quotaMethods : nullptr;
    return rc;
}

// Made the default once, before the first compaction of the process looks for the default.
void installQuotaVfs()
{
    static sqlite3_vfs vfs;
    if (beneath)
        return;
    beneath = sqlite3_vfs_find(nullptr);
    vfs = *beneath;
    vfs.pNext = nullptr;
    vfs.zName = "quota-for-tests";
    vfs.szOsFile = int(sizeof(QuotaFile)) + beneath->szOsFile;
    vfs.xOpen = quotaOpen;
    sqlite3_vfs_register(&vfs, 1);
}

// The named points of the compaction this process reached.
QStringList &pointsReached()
{
    static QStringList points;
    return points;
}

void notePoint(const char *point)
{
    pointsReached() << QString::fromLatin1(point);
}

// Run at a point when reached: what a test does meanwhile.
std::function<void(const QString &point)> &atPoint()
{
    static std::function<void(const QString &)> action;
    return action;
}

void actAtPoint(const char *point)
{
    notePoint(point);
    if (atPoint())
        atPoint()(QString::fromLatin1(point));
}

} // namespace

class TestCatalogueRepair : public QObject {
    Q_OBJECT

    QString folder_;

private slots:
    void initTestCase() { installQuotaVfs(); }

    void init()
    {
        initTest();
        resetCatalogue();
        folder_ = testsupport::environment().newFolder(QStringLiteral("repair"));
        QVERIFY(QDir::setCurrent(folder_));
    }
    void cleanup() { resetCatalogue(); }

    void keepsEverything_data()
    {
        QTest::addColumn<bool>("repairOnly");
        QTest::newRow("reopened") << false;
        QTest::newRow("repair run, not reopened") << true;
    }
    void keepsEverything()
    {
        QFETCH(bool, repairOnly);
        filledCatalogue(folder_);
        const QStringList before = contentsOf(QStringLiteral("A.klt"));
        const QStringList filesBefore = filesIn(folder_);
        CatalogusFile = QStringLiteral("A.klt");
        QVERIFY(OpenCatalogus());
        RepairOnly = repairOnly;

        Answers answers;
        QVERIFY(RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList());
        QCOMPARE(IsCatalogusOpen(), !repairOnly);
        if (!repairOnly)
            QCOMPARE(GetTitelBySerie(QStringLiteral("s-001")), QStringLiteral("Titel 1"));
        CloseCatalogus();

        QCOMPARE(contentsOf(QStringLiteral("A.klt")), before);
        QCOMPARE(filesIn(folder_), filesBefore);
        QVERIFY(CheckCatalogus(QStringLiteral("A.klt")));
    }

    void heldByAnotherProcess()
    {
        const QString path = filledCatalogue(folder_);
        const QStringList before = contentsOf(path);
        const QByteArray hash = hashOf(path);

        QProcess holder;
        holder.start(QStringLiteral(CATALOGUE_HOLDER), {path});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));

        CatalogusFile = path;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList{Texts::of(218)});
        QCOMPARE(answers.messages().first().style, unsigned(platform::vbOKOnly));
        QCOMPARE(answers.messages().first().title, QString());
        QCOMPARE(hashOf(path), hash);
        QVERIFY(IsCatalogusOpen()); // reopened as usual: others may share it

        CloseCatalogus();
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QCOMPARE(contentsOf(path), before);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // Another SQLite program takes only the engine's own locks. While it writes,
    // reads or has commits of its own still in the log, the repair refuses with
    // text 218, and every price it stores (0.57, 1.005) is in the file afterwards.
    void heldByAnotherSqliteProgram_data()
    {
        QTest::addColumn<QStringList>("before"); // run by the other program before the repair
        QTest::addColumn<QStringList>("after");  // and after it
        const QString first = QStringLiteral("UPDATE CdInfo SET Prijs = 5700 WHERE rowid = 1");
        const QString second = QStringLiteral("UPDATE CdInfo SET Prijs = 10050 WHERE rowid = 2");
        QTest::newRow("write transaction") << QStringList{"BEGIN IMMEDIATE", first} << QStringList{second, "COMMIT"};
        QTest::newRow("read transaction") << QStringList{"BEGIN", "SELECT count(*) FROM CdInfo"}
                                          << QStringList{"COMMIT", first, second};
        QTest::newRow("committed into the log, still open") << QStringList{first} << QStringList{second};
    }
    void heldByAnotherSqliteProgram()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QString path = filledCatalogue(folder_);
        Helper other(DB_HOLDER, {path, QStringLiteral("sql")});
        QCOMPARE(other.line(), QByteArray("ready"));
        auto ask = [&](const QString &sql) {
            other.say(sql.toUtf8());
            return other.line();
        };
        for (const QString &sql : before)
            QCOMPARE(ask(sql).left(2), QByteArray("ok"));

        CatalogusFile = path;
        {
            Answers answers;
            QVERIFY(!RepairCatalogus());
            QCOMPARE(answers.texts(), QStringList{Texts::of(218)});
        }
        QVERIFY(IsCatalogusOpen()); // reopened as usual: others may share it
        for (const QString &sql : after)
            QCOMPARE(ask(sql), QByteArray("ok"));
        QCOMPARE(ask(QStringLiteral("SELECT Prijs FROM CdInfo WHERE rowid <= 2 ORDER BY rowid")), QByteArray("ok 5700 10050"));
        other.say("stop");
        QCOMPARE(other.finish(), 0);
        CloseCatalogus();

        dao::Database db = openDb(path);
        dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), 0.57);
        rs.moveNext();
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), 1.005);
        QCOMPARE(rs.recordCount(), 40);
        db.close();
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // The menu's repair of a catalogue another program holds exclusively (a
    // rollback journal, so nobody may read it meanwhile): refused, and the
    // reopening that follows says the catalogue is in use, never that it is
    // damaged. Nothing is written or left beside it.
    void reopenedWhileHeldExclusively()
    {
        const QString path = filledCatalogue(folder_);
        {
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        const QByteArray hash = hashOf(path);
        Helper other(DB_HOLDER, {path, QStringLiteral("sql")});
        QCOMPARE(other.line(), QByteArray("ready"));
        other.say("BEGIN EXCLUSIVE");
        QCOMPARE(other.line(), QByteArray("ok"));

        CatalogusFile = path;
        RepairOnly = false;
        {
            Answers answers;
            QVERIFY(!RepairCatalogus());
            QCOMPARE(answers.texts(), QStringList({Texts::of(218), told({2500, 2501}, path)}));
        }
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
        other.say("ROLLBACK");
        QCOMPARE(other.line(), QByteArray("ok"));
        other.say("stop");
        QCOMPARE(other.finish(), 0);
        QCOMPARE(hashOf(path), hash);
    }

    // Another SQLite program that opened the catalogue a moment before the
    // repair but has read nothing holds no lock, so the repair goes ahead.
    // Its descriptor and the side files it opens by name must still lead to
    // the one catalogue: what it writes afterwards is what a fresh reader
    // finds, and the file stays whole.
    void openedBeforeTheRepairWritesAfterIt()
    {
        const QString path = filledCatalogue(folder_);
        {
            // Pages freed here are gone after the compaction: the tables' pages move.
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"NR\" > 6"));
            db.close();
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        Helper other(SQLITE_PROGRAM, {path});
        QCOMPARE(other.line(), QByteArray("ready"));

        CatalogusFile = path;
        RepairOnly = true;
        {
            Answers answers;
            QVERIFY(RepairCatalogus());
            QCOMPARE(answers.texts(), QStringList());
        }
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);

        auto ask = [&](const QByteArray &sql) {
            other.say(sql);
            return other.line();
        };
        for (int round = 0; round < 5; ++round) {
            QCOMPARE(ask("UPDATE CdInfo SET Prijs = " + QByteArray::number(5700 + round) + " WHERE rowid = 1"),
                     QByteArray("ok"));
            QCOMPARE(ask("UPDATE CdInfo SET Prijs = 10050 WHERE rowid = " + QByteArray::number(2 + round)),
                     QByteArray("ok"));
        }
        QCOMPARE(ask("SELECT Prijs FROM CdInfo WHERE rowid = 1"), QByteArray("5704"));
        {
            // Read while the other program still has it open, and after.
            dao::Database db = openDb(path);
            QCOMPARE(db.openTable(QStringLiteral("CdInfo")).value(QStringLiteral("Prijs")).toDouble(), 0.5704);
            db.close();
        }
        QCOMPARE(other.finish(), 0);

        dao::Database db = openDb(path);
        dao::Recordset check = db.openRecordset(QStringLiteral("PRAGMA quick_check"));
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), 0.5704);
        rs.moveNext();
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), 1.005);
        QCOMPARE(rs.recordCount(), 40);
        QCOMPARE(db.openTable(QStringLiteral("Klanto")).recordCount(), 40 * 6);
        db.close();
        QVERIFY(CheckCatalogus(path));
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // Writes beyond a file-size limit fail as on a full disk. The limit
    // stops the copy (half the catalogue), or lets the copy through and
    // stops the engine's log or journal of the writing back, which is
    // larger than the copy.
    void cannotWriteResult_data()
    {
        QTest::addColumn<QString>("limit"); // "half": half the catalogue; "copy": just over its copy; or bytes
        QTest::addColumn<bool>("rollback"); // the catalogue keeps a rollback journal, not a log
        // Met while the engine's shared memory of the log grows (32 KiB), before the copy.
        QTest::newRow("no room for the shared memory") << "20000" << false;
        QTest::newRow("no room for the copy") << "half" << false;
        QTest::newRow("room for the copy, not for the log") << "copy" << false;
        QTest::newRow("room for the copy, not for the journal") << "copy" << true;
    }
    void cannotWriteResult()
    {
        QFETCH(QString, limit);
        QFETCH(bool, rollback);
        const QString path = filledCatalogue(folder_);
        {
            // Room set free: the copy is smaller than the file.
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"NR\" > 8"));
            if (rollback)
                db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        const qint64 size = QFileInfo(path).size();
        QVERIFY2(size > 128 * 1024, "the catalogue must be larger than what the limit lets through");
        // The size of its copy: what a repair of the same file elsewhere leaves.
        const QString elsewhere = testsupport::environment().newFolder(QStringLiteral("elsewhere")) + QStringLiteral("/A.klt");
        QVERIFY(QFile::copy(path, elsewhere));
        WS->compactAndReplace(elsewhere, CompactionFileFor(elsewhere));
        const qint64 copySize = QFileInfo(elsewhere).size();
        QVERIFY2(copySize < size, qPrintable(QStringLiteral("%1 < %2").arg(copySize).arg(size)));

        const QStringList before = contentsOf(path);
        const QByteArray hash = hashOf(path);
        CatalogusFile = path;
        RepairOnly = true;
        Answers answers;
        pointsReached().clear();
        platform::steps::setHook(notePoint);
        bool compacted = true;
        {
            const testsupport::FileSizeLimit limited(rlim_t(limit == QLatin1String("half")   ? size / 2
                                                            : limit == QLatin1String("copy") ? copySize + 1
                                                                                             : limit.toLongLong()));
            compacted = RepairCatalogus();
        }
        platform::steps::setHook(nullptr);
        QVERIFY(!compacted);
        // The copy was made where the limit lets it through: the writing back met the limit.
        QCOMPARE(pointsReached().contains(QStringLiteral("compaction: copy made")), limit == QLatin1String("copy"));
        // The disk is full, the catalogue is not damaged: the user is told so.
        QCOMPARE(answers.texts(), QStringList{Texts::of(2202)});
        // Looked at before anything opens the catalogue again: an opening would clear the log's side files.
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(contentsOf(path), before);
    }

    // A full disk: room for the copy but not for the writing back's log or
    // journal, or no room for one more file (the copy's). The catalogue is
    // kept as it was and the user is told that the disk is full. The disk: a
    // small memory file system over the test's folder, in a child of its own.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("full");  // "room": of bytes; "files": of names
        QTest::addColumn<bool>("rollback"); // the catalogue keeps a rollback journal, not a log
        QTest::newRow("no room for the log") << "room" << false;
        QTest::newRow("no room for the journal") << "room" << true;
        QTest::newRow("no room for one more file") << "files" << false;
    }
    void fullDisk()
    {
        QFETCH(QString, full);
        QFETCH(bool, rollback);
        // Made beside the disk, copied onto it in the child.
        const QString made = filledCatalogue(testsupport::environment().newFolder(QStringLiteral("made")));
        {
            dao::Database db = openDb(made);
            db.execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"NR\" > 8"));
            if (rollback)
                db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        const qint64 size = QFileInfo(made).size();
        const QString elsewhere = testsupport::environment().newFolder(QStringLiteral("elsewhere")) + QStringLiteral("/A.klt");
        QVERIFY(QFile::copy(made, elsewhere));
        WS->compactAndReplace(elsewhere, CompactionFileFor(elsewhere));
        const qint64 copySize = QFileInfo(elsewhere).size();
        const QByteArray hash = hashOf(made);
        // The file, its copy and the engine's shared memory fit, and half the copy more: the log
        // or journal of the writing back, as large as the copy at least, does not. Of names, the
        // folder and the catalogue.
        const qint64 room = (size + copySize + 32768 + copySize / 2) / 4096 * 4096;
        const QByteArray options = full == QLatin1String("room") ? "size=" + QByteArray::number(room) : QByteArray("nr_inodes=2");
        const int outcome = onSmallDisk(folder_, options, [&] {
            const QString path = folder_ + QStringLiteral("/A.klt");
            if (!QFile::copy(made, path))
                return 2;
            CatalogusFile = path;
            RepairOnly = true;
            Answers answers;
            pointsReached().clear();
            platform::steps::setHook(notePoint);
            const bool repaired = RepairCatalogus();
            platform::steps::setHook(nullptr);
            const bool copyMade = pointsReached().contains(QStringLiteral("compaction: copy made"));
            const bool kept = hashOf(path) == hash && filesIn(folder_) == QStringList{QStringLiteral("A.klt")};
            if (repaired || answers.texts() != QStringList{Texts::of(2202)} || !kept
                || copyMade != (full == QLatin1String("room"))) {
                std::fprintf(stderr, "repaired %d, copy made %d, kept %d, files %s, told: %s\n", repaired, copyMade, kept,
                             qPrintable(filesIn(folder_).join(QLatin1Char(' '))),
                             qPrintable(answers.texts().join(QLatin1Char('|'))));
                return 1;
            }
            return 0;
        });
        if (outcome == 77)
            QSKIP("no mount namespace of its own for a child here");
        QCOMPARE(outcome, 0);
    }

    // The user's disk quota used up, in the copy or in the log or journal of
    // the writing back: told as a full disk, the catalogue kept as it was.
    void quotaUsedUp_data()
    {
        QTest::addColumn<QByteArray>("refused"); // a part of the names of the files refused
        QTest::addColumn<bool>("rollback");
        QTest::newRow("the copy") << QByteArray(".~$~.") << false;
        QTest::newRow("the log") << QByteArray("A.klt-wal") << false;
        QTest::newRow("the journal") << QByteArray("A.klt-journal") << true;
    }
    void quotaUsedUp()
    {
        QFETCH(QByteArray, refused);
        QFETCH(bool, rollback);
        QVERIFY2(beneath, "the quota file system is not beneath the engine");
        const QString path = filledCatalogue(folder_);
        if (rollback) {
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        const QByteArray hash = hashOf(path);
        CatalogusFile = path;
        RepairOnly = true;
        Answers answers;
        pointsReached().clear();
        platform::steps::setHook(notePoint);
        refusedPart = refused;
        const bool repaired = RepairCatalogus();
        refusedPart.clear();
        platform::steps::setHook(nullptr);
        QVERIFY(!repaired);
        QCOMPARE(pointsReached().contains(QStringLiteral("compaction: copy made")), !refused.contains("~"));
        QCOMPARE(answers.texts(), QStringList{Texts::of(2202)});
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // A repair in a folder the user may not write (the file itself may be
    // written): the copy cannot be made there, nor the engine's log. The user
    // is told that the folder cannot be written, not that the catalogue is
    // broken, and the catalogue stays as it was. Root writes every folder:
    // the repair then runs as another user in a child.
    void folderThatCannotBeWritten()
    {
        const QString path = filledCatalogue(folder_);
        const QByteArray hash = hashOf(path);
        const QByteArray folder = QFile::encodeName(folder_);
        const bool root = ::geteuid() == 0;
        // The test's own root, traversable by the other user while it runs.
        const QByteArray testRoot = QFile::encodeName(testsupport::environment().root());
        if (root) {
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(folder.constData(), 0755), 0);
            QCOMPARE(::chmod(testRoot.constData(), 0711), 0);
        } else {
            QCOMPARE(::chmod(folder.constData(), 0555), 0);
        }
        // The folder is named after the text.
        const QStringList expected{Texts::of(kTextRepairFolderNotWritable) + QLatin1Char(' ') + Texts::of(kTextRepairFolderNotWritable + 1) + QStringLiteral("\n\n") + QDir(folder_).canonicalPath()};
        auto repair = [&] {
            CatalogusFile = path;
            RepairOnly = true;
            Answers answers;
            const bool repaired = RepairCatalogus();
            return !repaired && answers.texts() == expected ? 0 : answers.texts().join(QString()).startsWith(Texts::of(351)) ? 1 : 2;
        };
        int outcome = -1;
        if (root) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() != 65534)
                    ::_exit(255);
                ::_exit(repair());
            }
            int status = 0;
            QVERIFY(pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status));
            outcome = WEXITSTATUS(status);
        } else {
            outcome = repair();
        }
        ::chmod(folder.constData(), 0755);
        ::chmod(testRoot.constData(), 0700);
        QCOMPARE(outcome, 0); // 1: told that the catalogue cannot be repaired
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // A folder on a read-only medium is a folder that cannot be written, and
    // told so. The medium: the test's folder bound read-only onto itself in
    // a child of its own.
    void folderOnAReadOnlyMedium()
    {
        const QString path = filledCatalogue(folder_);
        const QByteArray hash = hashOf(path);
        const QString expected = told({kTextRepairFolderNotWritable, kTextRepairFolderNotWritable + 1},
                                      QDir(folder_).canonicalPath());
        const int outcome = onReadOnlyMedium(folder_, [&] {
            CatalogusFile = path;
            RepairOnly = true;
            Answers answers;
            const bool repaired = RepairCatalogus();
            if (repaired || answers.texts() != QStringList{expected}) {
                std::fprintf(stderr, "told: %s\n", qPrintable(answers.texts().join(QLatin1Char('|'))));
                return 1;
            }
            return 0;
        });
        if (outcome == 77)
            QSKIP("no mount namespace of its own for a child here");
        QCOMPARE(outcome, 0);
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // A catalogue file this user may not write, in a folder it may write: the
    // user's own read-only file, or another user's file in a shared folder.
    // The file is kept as it was, and the user is told that it cannot be
    // written, with its name.
    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("othersFile");
        QTest::newRow("own file, read-only") << false;
        QTest::newRow("another user's file in a shared folder") << true;
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(bool, othersFile);
        const bool root = ::geteuid() == 0;
        if (othersFile && !root)
            QSKIP("only root gives a file to another user");
        const QString path = filledCatalogue(folder_);
        const QByteArray native = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(folder_);
        const QByteArray testRoot = QFile::encodeName(testsupport::environment().root());
        if (othersFile) {
            QCOMPARE(::chmod(folder.constData(), 01777), 0);
        } else {
            QCOMPARE(::chmod(native.constData(), 0444), 0);
            if (root) {
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
                QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
            }
        }
        if (root)
            QCOMPARE(::chmod(testRoot.constData(), 0711), 0);
        const mode_t mode = modeOf(path);
        const QByteArray hash = hashOf(path);
        const QString expected = told({kTextRepairFileNotWritable, kTextRepairFolderNotWritable + 1},
                                      QFileInfo(path).canonicalFilePath());
        auto repair = [&] {
            CatalogusFile = path;
            RepairOnly = true;
            Answers answers;
            const bool repaired = RepairCatalogus();
            if (repaired || answers.texts() != QStringList{expected}) {
                std::fprintf(stderr, "told: %s\n", qPrintable(answers.texts().join(QLatin1Char('|'))));
                return 1;
            }
            return 0;
        };
        const int outcome = root ? asOtherUser(repair) : repair();
        ::chmod(testRoot.constData(), 0700);
        ::chown(folder.constData(), ::geteuid(), ::getegid());
        ::chmod(folder.constData(), 0755);
        QCOMPARE(outcome, 0);
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(modeOf(path), mode);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // Another program holds the catalogue through one name and writes; the
    // repair through another name is refused, and every write stays.
    void heldThroughAnotherName_data()
    {
        QTest::addColumn<QString>("held");     // name the holder opens, relative to the folder
        QTest::addColumn<QString>("repaired"); // name the repair is given
        QTest::newRow("symbolic link held") << "link.klt" << "data/c.klt";
        QTest::newRow("symbolic link repaired") << "data/c.klt" << "link.klt";
        QTest::newRow("hard link held") << "hard.klt" << "data/c.klt";
        QTest::newRow("./.. spelling repaired") << "data/c.klt" << "data/./../data/c.klt";
    }
    void heldThroughAnotherName()
    {
        QFETCH(QString, held);
        QFETCH(QString, repaired);
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("data")));
        const QString real = catalogueOf(folder_ + QStringLiteral("/data"), QStringLiteral("c.klt"), QStringLiteral("C"), 5);
        QCOMPARE(::symlink("data/c.klt", QFile::encodeName(folder_ + QStringLiteral("/link.klt")).constData()), 0);
        if (held.startsWith(QLatin1String("hard")))
            QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(folder_ + QStringLiteral("/hard.klt")).constData()), 0);

        Helper holder(CATALOGUE_HOLDER, {folder_ + QLatin1Char('/') + held});
        QCOMPARE(holder.line(), QByteArray("ready"));
        holder.say("add before");
        QCOMPARE(holder.line(), QByteArray("added"));

        CatalogusFile = folder_ + QLatin1Char('/') + repaired;
        RepairOnly = true;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList{Texts::of(218)});

        for (const char *serie : {"after-1", "after-2"}) {
            holder.say(QByteArray("add ") + serie);
            QCOMPARE(holder.line(), QByteArray("added"));
        }
        QCOMPARE(holder.finish(), 0);
        const QStringList serials = [&] {
            dao::Database db = openDb(real);
            const QStringList out = column(db, QStringLiteral("CdInfo"), QStringLiteral("SerieNR"));
            db.close();
            return out;
        }();
        for (const char *serie : {"before", "after-1", "after-2"})
            QVERIFY2(serials.contains(QString::fromLatin1(serie)), serie);
        QVERIFY(QFileInfo(folder_ + QStringLiteral("/link.klt")).isSymLink());
        QCOMPARE(filesIn(folder_ + QStringLiteral("/data")), QStringList{QStringLiteral("c.klt")});
    }

    // The link stays a link, the file it leads to is repaired and keeps its mode.
    void repairThroughLink()
    {
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("data")));
        const QString real = catalogueOf(folder_ + QStringLiteral("/data"), QStringLiteral("c.klt"), QStringLiteral("C"), 5);
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0600), 0);
        const QString link = folder_ + QStringLiteral("/link.klt");
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
        const QStringList before = contentsOf(real);
        const QByteArray hashBefore = hashOf(real);

        CatalogusFile = QStringLiteral("link.klt");
        RepairOnly = true;
        Answers answers;
        QVERIFY(RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QCOMPARE(modeOf(real), mode_t(0600));
        QVERIFY(hashOf(real) != hashBefore); // compacted
        QCOMPARE(contentsOf(real), before);
        QCOMPARE(filesIn(folder_), QStringList({QStringLiteral("data"), QStringLiteral("link.klt")}));
        QCOMPARE(filesIn(folder_ + QStringLiteral("/data")), QStringList{QStringLiteral("c.klt")});
    }

    // The engine finds a file's journal and log by the name it was given: a
    // repair cut short under one name of a file with hard links would leave
    // the file damaged under its other names, and a write made through one
    // of them would later be undone. Such a file is not repaired, nothing of
    // it is written, the user is told why and what to do, and the file opens
    // under every name with every row.
    void hardLinkedCatalogueIsNotRepaired_data()
    {
        QTest::addColumn<bool>("throughOther"); // the repair is given the other name
        QTest::addColumn<bool>("opened");       // the repair of the open catalogue (the menu's)
        QTest::newRow("repair run, first name") << false << false;
        QTest::newRow("repair run, other name") << true << false;
        QTest::newRow("open catalogue, other name") << true << true;
    }
    void hardLinkedCatalogueIsNotRepaired()
    {
        QFETCH(bool, throughOther);
        QFETCH(bool, opened);
        const QString path = catalogueOf(folder_, QStringLiteral("c.klt"), QStringLiteral("C"), 40);
        QVERIFY(QDir(folder_).mkpath(QStringLiteral("other")));
        const QString other = folder_ + QStringLiteral("/other/alias.klt");
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        {
            // Room set free: a repair would change the file.
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("DELETE FROM \"Klanto\" WHERE \"NR\" > 2"));
            db.close();
        }
        const QStringList before = contentsOf(path);
        const QByteArray hash = hashOf(path);
        const ino_t inode = inodeOf(path);
        const QString repaired = throughOther ? other : path;

        CatalogusFile = repaired;
        if (opened)
            QVERIFY(OpenCatalogus());
        RepairOnly = !opened;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QCOMPARE(answers.texts(), QStringList{told({kTextRepairOtherNames, kTextRepairOtherNames + 1, kTextRepairOtherNames + 2},
                                                   QFileInfo(repaired).canonicalFilePath())});
        QCOMPARE(IsCatalogusOpen(), opened); // reopened as usual
        CloseCatalogus();

        QCOMPARE(hashOf(path), hash);
        QCOMPARE(inodeOf(other), inode);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_nlink, nlink_t(2));
        QCOMPARE(contentsOf(path), before);
        QCOMPARE(contentsOf(other), before);
        QCOMPARE(filesIn(folder_), QStringList({QStringLiteral("c.klt"), QStringLiteral("other")}));
        QCOMPARE(filesIn(folder_ + QStringLiteral("/other")), QStringList{QStringLiteral("alias.klt")});
    }

    // Two repairs in one folder at once, one held inside its write: each
    // catalogue keeps its own rows.
    void twoRepairsAtOnce()
    {
        const QString big = catalogueOf(folder_, QStringLiteral("big.klt"), QStringLiteral("B"), 60);
        const QString mid = catalogueOf(folder_, QStringLiteral("mid.klt"), QStringLiteral("M"), 20);
        const QByteArray bigBefore = contentHash(contentsOf(big));
        const QByteArray midBefore = contentHash(contentsOf(mid));
        QCOMPARE(rowCount(big, QStringLiteral("Klanto")), 600);
        QCOMPARE(rowCount(mid, QStringLiteral("Klanto")), 200);

        Helper slow(CATALOGUE_REPAIRER, {big, QStringLiteral("pause")});
        const QByteArray paused = slow.line();
        QVERIFY2(paused.startsWith("paused "), paused.constData());
        {
            Helper quick(CATALOGUE_REPAIRER, {mid});
            QCOMPARE(quick.line(), QByteArray("repaired"));
            QCOMPARE(quick.finish(), 0);
        }
        slow.say("go on");
        QCOMPARE(slow.line(), QByteArray("repaired"));
        QCOMPARE(slow.finish(), 0);

        QCOMPARE(rowCount(big, QStringLiteral("Klanto")), 600);
        QCOMPARE(rowCount(mid, QStringLiteral("Klanto")), 200);
        QCOMPARE(contentHash(contentsOf(big)), bigBefore);
        QCOMPARE(contentHash(contentsOf(mid)), midBefore);
        QCOMPARE(filesIn(folder_), QStringList({QStringLiteral("big.klt"), QStringLiteral("mid.klt")}));
    }

    // The copy of a repair that was killed is removed by the next repair; the
    // copy of a repair still under way is not. Of the killed repair's folder
    // only what a repair makes there goes: a file the user put in it stays,
    // and so does the folder; a folder of another user's stays whole.
    void leftoverOfKilledRepair_data()
    {
        QTest::addColumn<QString>("leftover"); // "own", "with a file of the user's", "another user's"
        QTest::newRow("own") << "own";
        QTest::newRow("with a file of the user's") << "with a file of the user's";
        QTest::newRow("another user's") << "another user's";
    }
    void leftoverOfKilledRepair()
    {
        QFETCH(QString, leftover);
        const QString big = catalogueOf(folder_, QStringLiteral("big.klt"), QStringLiteral("B"), 10);
        const QString mid = catalogueOf(folder_, QStringLiteral("mid.klt"), QStringLiteral("M"), 10);
        const QByteArray midBefore = contentHash(contentsOf(mid));
        // Under way before the killed one: it never meets the killed one's folder.
        Helper running(CATALOGUE_REPAIRER, {mid, QStringLiteral("pause")});
        const QByteArray paused = running.line();
        QVERIFY2(paused.startsWith("paused "), paused.constData());
        const QString runningCopy = QString::fromUtf8(paused.mid(7));
        QString killedCopy;
        {
            Helper killed(CATALOGUE_REPAIRER, {big, QStringLiteral("pause")});
            const QByteArray paused = killed.line();
            QVERIFY2(paused.startsWith("paused "), paused.constData());
            killedCopy = QString::fromUtf8(paused.mid(7));
            killed.kill();
        }
        QVERIFY(QFileInfo::exists(killedCopy));
        const QString killedFolder = QFileInfo(killedCopy).absolutePath();
        QCOMPARE(QFileInfo(killedFolder).absolutePath(), folder_);
        const QStringList inKilledFolder = filesIn(killedFolder);
        const QString usersFile = killedFolder + QStringLiteral("/notes.txt");
        if (leftover == QLatin1String("with a file of the user's")) {
            QFile f(usersFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
        }

        CatalogusFile = big;
        RepairOnly = true;
        if (leftover == QLatin1String("another user's"))
            platform::setCleanupOwnerForTests(::geteuid() + 1);
        Answers answers;
        const bool repaired = RepairCatalogus();
        platform::setCleanupOwnerForTests(uid_t(-1));
        QVERIFY(repaired);
        QVERIFY(QFileInfo::exists(runningCopy));
        QStringList expected{QStringLiteral("big.klt"), QStringLiteral("mid.klt")};
        if (leftover == QLatin1String("own")) {
            QVERIFY(!QFileInfo::exists(killedFolder));
        } else if (leftover == QLatin1String("another user's")) {
            QCOMPARE(filesIn(killedFolder), inKilledFolder);
            expected << QFileInfo(killedFolder).fileName();
        } else {
            QCOMPARE(filesIn(killedFolder), QStringList{QStringLiteral("notes.txt")});
            expected << QFileInfo(killedFolder).fileName();
        }

        running.say("go on");
        QCOMPARE(running.line(), QByteArray("repaired"));
        QCOMPARE(running.finish(), 0);
        QCOMPARE(contentHash(contentsOf(mid)), midBefore);
        expected.sort();
        QCOMPARE(filesIn(folder_), expected);
    }

    // Copies named like a compaction's in a shared folder: another user's
    // (a stand-in owner here) and a link stay, whatever their lock.
    void leftoversOfOthersStay()
    {
        const QString path = catalogueOf(folder_, QStringLiteral("c.klt"), QStringLiteral("C"), 3);
        const QString victim = folder_ + QStringLiteral("/victim.txt");
        for (const char *name : {"Klanto.~$~", "Klanto.~$~.abc123", "Klanto.~$~.abc123-wal", "victim.txt"}) {
            QFile f(folder_ + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("theirs");
        }
        QVERIFY(QFile::link(victim, folder_ + QStringLiteral("/Klanto.~$~.link01")));
        const QStringList before = filesIn(folder_);
        CatalogusFile = path;
        RepairOnly = true;
        platform::setCleanupOwnerForTests(::geteuid() + 1);
        Answers answers;
        const bool repaired = RepairCatalogus();
        platform::setCleanupOwnerForTests(uid_t(-1));
        QVERIFY(repaired);
        QCOMPARE(filesIn(folder_), before);
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("theirs"));
    }

    // A repair that leaves the catalogue unfit to be opened is no success.
    void unfitAfterRepair_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<QString>("detail"); // a part of the message's detail
        QTest::newRow("table dropped by SQL") << "DROP TABLE \"Types\"" << false << "'Types'";
        QTest::newRow("unique index dropped by SQL, duplicates")
            << "DROP INDEX \"CdInfo.SerieNR\"; duplicates" << false << "duplicate keys";
        QTest::newRow("unique index dropped by SQL: made again") << "DROP INDEX \"CdInfo.SerieNR\"" << true << "";
    }
    void unfitAfterRepair()
    {
        QFETCH(QString, damage);
        QFETCH(bool, repaired);
        QFETCH(QString, detail);
        const QString path = catalogueOf(folder_, QStringLiteral("A.klt"), QStringLiteral("A"), 3);
        {
            dao::Database db = openDb(path);
            db.execute(damage.section(QLatin1Char(';'), 0, 0));
            if (damage.endsWith(QLatin1String("duplicates")))
                db.execute("INSERT INTO \"CdInfo\"(\"SerieNR\", \"Titel\", \"TypeNR\", \"PlaatsNR\") VALUES('a-1', 'Kopie', 0, 0)");
            db.close();
        }
        CatalogusFile = path;
        RepairOnly = true;
        Answers answers;
        QCOMPARE(RepairCatalogus(), repaired);
        if (repaired) {
            QCOMPARE(answers.texts(), QStringList());
            QVERIFY(CheckCatalogus(path));
        } else {
            QCOMPARE(answers.messages().size(), 1);
            const QString text = answers.messages().first().text;
            QVERIFY2(text.startsWith(Texts::of(351)) && text.contains(detail), qPrintable(text));
        }
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});

        // Opening says the catalogue is unfit, never the engine's words alone.
        RepairOnly = false;
        Answers opening;
        QCOMPARE(OpenCatalogus(), repaired);
        if (!repaired) {
            QCOMPARE(opening.texts(), QStringList{Texts::of(82)});
            QCOMPARE(opening.messages().first().title, Texts::of(109));
        }
    }

    // A file that is no catalogue is not repaired, and nothing of the try
    // is left beside it: no compaction file, no changed mode.
    void repairOfAFileThatIsNone_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("writable") << 0644;
        QTest::newRow("read-only") << 0444;
    }
    void repairOfAFileThatIsNone()
    {
        QFETCH(int, mode);
        {
            QFile f(QStringLiteral("A.klt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Lied;Uitvoerder\n");
        }
        QCOMPARE(::chmod("A.klt", mode_t(mode)), 0);
        CatalogusFile = QStringLiteral("A.klt");
        RepairOnly = true;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QVERIFY(!IsCatalogusOpen());
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
        struct stat st {};
        QCOMPARE(::stat("A.klt", &st), 0);
        QCOMPARE(int(st.st_mode & 07777), mode);
        QFile f(QStringLiteral("A.klt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Lied;Uitvoerder\n"));
    }

    // Names of kept-aside copies that sort after the copy being kept, planted
    // beside an older copy of the user's own: the copy just kept always stays,
    // and none of them goes, the user's own regular files included: only a
    // copy the program can show it kept is ever taken away.
    void keptCopiesPrunedOnlyOfTheUsersOwn_data()
    {
        QTest::addColumn<QString>("planted"); // "link", "other user" or "own"
        QTest::addColumn<QStringList>("gone");
        QTest::newRow("links to the user's files") << "link" << QStringList();
        QTest::newRow("another user's files") << "other user" << QStringList();
        // The user's own, of times past and still to come: nothing shows the program made them.
        QTest::newRow("the user's own") << "own" << QStringList();
    }
    void keptCopiesPrunedOnlyOfTheUsersOwn()
    {
        QFETCH(QString, planted);
        QFETCH(QStringList, gone);
        if (planted == QLatin1String("other user") && ::geteuid() != 0)
            QSKIP("only root gives a file to another user");
        const QString path = filledCatalogue(folder_);
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(QDir(folder_).absoluteFilePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(QStringLiteral("A.klt.damaged-20000101000000000"), "older copy");
        write(QStringLiteral("A.klt.damaged-20000101000000000-wal"), "its log");
        QStringList plantedNames;
        for (int n = 7; n <= 9; ++n) {
            const QString name = QStringLiteral("A.klt.damaged-9999999999999999%1").arg(n);
            plantedNames << name;
            const QByteArray native = QFile::encodeName(QDir(folder_).absoluteFilePath(name));
            if (planted == QLatin1String("link")) {
                write(QStringLiteral("song%1.flac").arg(n), "music");
                QCOMPARE(::symlink(qPrintable(QStringLiteral("song%1.flac").arg(n)), native.constData()), 0);
            } else {
                write(name, "planted");
                if (planted == QLatin1String("other user"))
                    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            }
        }
        const QStringList before = filesIn(folder_);

        const QString kept = KeepDamagedCopy(path);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(hashOf(kept), hashOf(path));
        QStringList expected = before;
        for (const QString &name : gone)
            expected.removeOne(name);
        expected << QFileInfo(kept).fileName();
        expected.sort();
        QStringList after = filesIn(folder_);
        after.sort();
        QCOMPARE(after, expected);
        for (int n = 7; n <= 9 && planted == QLatin1String("link"); ++n)
            QCOMPARE(hashOf(QDir(folder_).absoluteFilePath(QStringLiteral("song%1.flac").arg(n))),
                     QCryptographicHash::hash("music", QCryptographicHash::Sha256));
    }

    // Of the copies the program kept of one catalogue, the last three stay and
    // the older go with their logs; a copy it kept that is no longer the file
    // it made (changed since, or put back by a copy of itself that kept its
    // time) is the user's now, and stays.
    void ownCopiesPrunedToTheLastThree_data()
    {
        QTest::addColumn<QString>("first"); // what became of the first copy: "kept", "changed" or "replaced"
        QTest::addColumn<QList<int>>("staying"); // of the five copies made, oldest first
        QTest::newRow("as kept") << "kept" << QList<int>{2, 3, 4};
        QTest::newRow("the first changed since") << "changed" << QList<int>{0, 2, 3, 4};
        QTest::newRow("the first put back by a copy of itself") << "replaced" << QList<int>{0, 2, 3, 4};
    }
    void ownCopiesPrunedToTheLastThree()
    {
        QFETCH(QString, first);
        QFETCH(QList<int>, staying);
        const QString path = filledCatalogue(folder_);
        {
            QFile log(path + QStringLiteral("-wal"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.write("changes committed, not yet written back");
        }
        QStringList made;
        for (int n = 0; n < 5; ++n) {
            // Each copy's name has the millisecond it was made in.
            const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
            while (QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) == stamp)
                QThread::msleep(1);
            const QString kept = KeepDamagedCopy(path);
            QVERIFY(!kept.isEmpty());
            made << kept;
            if (n > 0)
                continue;
            if (first == QLatin1String("changed")) {
                QFile f(kept);
                QVERIFY(f.open(QIODevice::Append));
                f.write("the user's note");
            } else if (first == QLatin1String("replaced")) {
                const QByteArray name = QFile::encodeName(kept);
                struct stat st {};
                QCOMPARE(::stat(name.constData(), &st), 0);
                QVERIFY(QFile::copy(kept, kept + QStringLiteral(".tmp")));
                QCOMPARE(::rename(QFile::encodeName(kept + QStringLiteral(".tmp")).constData(), name.constData()), 0);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
            }
        }
        QStringList expected{QStringLiteral("A.klt"), QStringLiteral("A.klt-wal")};
        for (int n : staying)
            expected << QFileInfo(made.at(n)).fileName() << QFileInfo(made.at(n)).fileName() + QStringLiteral("-wal");
        expected.sort();
        QStringList after = filesIn(folder_);
        after.sort();
        QCOMPARE(after, expected);
        QCOMPARE(hashOf(made.last()), hashOf(path));
    }

    // The copy of a damaged catalogue reached through a link is made beside
    // the file itself, with the log that holds its committed changes, and
    // both are on the disk, whole, before the folder's entries and before
    // the repair goes on.
    void keptCopyThroughALink_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::newRow("the file itself") << false;
        QTest::newRow("a link to it") << true;
    }
    void keptCopyThroughALink()
    {
        QFETCH(bool, linked);
        QVERIFY(QDir(folder_).mkdir(QStringLiteral("data")));
        const QString real = catalogueOf(folder_ + QStringLiteral("/data"), QStringLiteral("c.klt"), QStringLiteral("C"), 3);
        const QByteArray log("changes committed, not yet written back");
        {
            QFile f(real + QStringLiteral("-wal"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(log);
        }
        QString named = real;
        if (linked) {
            named = folder_ + QStringLiteral("/link.klt");
            QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(named).constData()), 0);
        }
        syncrecord::start();
        const QString kept = KeepDamagedCopy(named);
        const QStringList calls = syncrecord::stop();
        QVERIFY(!kept.isEmpty());
        QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(real).canonicalPath());
        QCOMPARE(hashOf(kept), hashOf(real));
        QCOMPARE(hashOf(kept + QStringLiteral("-wal")), hashOf(real + QStringLiteral("-wal")));
        // Each on the disk, whole, under a name of its own, before it gets its name.
        const QString unfinished = kept + QStringLiteral(".unfinished");
        const QString logUnfinished = kept + QStringLiteral("-wal.unfinished");
        const QStringList wanted{syncrecord::syncOf(unfinished, QFileInfo(real).size()),
                                 syncrecord::syncOf(logUnfinished, log.size()),
                                 syncrecord::renameOf(logUnfinished, kept + QStringLiteral("-wal")),
                                 syncrecord::renameOf(unfinished, kept),
                                 syncrecord::syncOf(QFileInfo(real).canonicalPath(), -1)};
        QCOMPARE(calls, wanted);
    }

    // A start-up killed while it keeps the copy of a damaged catalogue leaves
    // no file under the copy's name (nor its log's) that is not whole: what
    // it had written is under a name of its own that says it is unfinished,
    // and stays there, as nothing shows it is the program's; the catalogue is
    // as it was, and the next start-up keeps a whole copy.
    void keptCopyKilledWhileWritten_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("logNamed"); // the log is whole under its name already
        QTest::newRow("part of the copy written") << "copy as it stands: part written" << false;
        QTest::newRow("the copy written, not its log") << "copy as it stands: copy written" << false;
        QTest::newRow("both written, neither named") << "copy as it stands: log written" << false;
        // The log is named first: a copy under its name never lacks the log.
        QTest::newRow("the log named, not the copy") << "copy as it stands: log named" << true;
    }
    void keptCopyKilledWhileWritten()
    {
        QFETCH(QString, point);
        QFETCH(bool, logNamed);
        const QString path = catalogueOf(folder_, QStringLiteral("c.klt"), QStringLiteral("C"), 120);
        QVERIFY(QFileInfo(path).size() > 3 * 65536);
        {
            QFile f(path + QStringLiteral("-wal"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("changes committed, not yet written back");
        }
        const QByteArray hash = hashOf(path);
        const QByteArray logHash = hashOf(path + QStringLiteral("-wal"));
        {
            Helper start(CATALOGUE_REPAIRER, {path, QStringLiteral("keep"), point});
            QCOMPARE(start.line(), QByteArray("paused ") + point.toUtf8());
            start.kill();
        }
        const QRegularExpression copyName(QStringLiteral("^c\\.klt\\.damaged-[0-9]{17}(-wal)?$"));
        QStringList named;
        QStringList unfinished;
        for (const QString &name : filesIn(folder_)) {
            if (copyName.match(name).hasMatch())
                named << name;
            // The engine's shared memory, which the killed program made to take the log's
            // locks, is the engine's to use again.
            else if (!QStringList{"c.klt", "c.klt-wal", "c.klt-shm"}.contains(name))
                unfinished << name;
        }
        if (logNamed) {
            QCOMPARE(named.size(), 1);
            QVERIFY2(named.first().endsWith(QLatin1String("-wal")), qPrintable(named.first()));
            QCOMPARE(hashOf(QDir(folder_).absoluteFilePath(named.first())), logHash);
        } else {
            QCOMPARE(named, QStringList());
        }
        QVERIFY(!unfinished.isEmpty());
        for (const QString &name : std::as_const(unfinished))
            QVERIFY2(name.endsWith(QLatin1String(".unfinished")), qPrintable(name));
        QCOMPARE(hashOf(path), hash);
        QCOMPARE(hashOf(path + QStringLiteral("-wal")), logHash);

        const QString kept = KeepDamagedCopy(path);
        QVERIFY(!kept.isEmpty());
        QCOMPARE(hashOf(kept), hash);
        QCOMPARE(hashOf(kept + QStringLiteral("-wal")), logHash);
        const QStringList after = filesIn(folder_);
        for (const QString &name : std::as_const(unfinished) + named)
            QVERIFY2(after.contains(name), qPrintable(name));
    }

    // The copy of a damaged catalogue is read under the engine's locks while
    // another SQLite program has the file open: what that program committed
    // (into the file, or into the log that is copied with it) is in the copy,
    // its write transaction still open is not, and a commit it tries while
    // the copy is read waits until the copy is whole, then goes through.
    void keptCopyWhileAnotherProgramWrites_data()
    {
        QTest::addColumn<bool>("rollback"); // a rollback journal, else the write-ahead log
        QTest::addColumn<QStringList>("before"); // run by the other program before the copy
        QTest::addColumn<QString>("meanwhile");  // tried while the copy is read: it must wait
        QTest::addColumn<QByteArray>("answer");  // what it gets then
        QTest::addColumn<QStringList>("after");  // and after it
        QTest::addColumn<double>("copied");      // the first carrier's price in the copy
        const QString first = QStringLiteral("UPDATE CdInfo SET Prijs = 5700 WHERE rowid = 1");
        const QString second = QStringLiteral("UPDATE CdInfo SET Prijs = 10050 WHERE rowid = 2");
        QTest::newRow("log: committed, then a write meanwhile")
            << false << QStringList{first} << second << QByteArray("error 5") << QStringList{second} << 0.57;
        // The checkpoint is refused as busy at once (its first number).
        QTest::newRow("log: a checkpoint meanwhile")
            << false << QStringList{first} << QStringLiteral("PRAGMA wal_checkpoint(RESTART)") << QByteArray("ok 1 -1 -1")
            << QStringList{second} << 0.57;
        QTest::newRow("journal: a write transaction open, its commit meanwhile")
            << true << QStringList{"BEGIN IMMEDIATE", first} << QStringLiteral("COMMIT") << QByteArray("error 5")
            << QStringList{"COMMIT", second}
            << 12.34;
    }
    void keptCopyWhileAnotherProgramWrites()
    {
        QFETCH(bool, rollback);
        QFETCH(QStringList, before);
        QFETCH(QString, meanwhile);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, after);
        QFETCH(double, copied);
        const QString path = filledCatalogue(folder_);
        if (rollback) {
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        Helper other(DB_HOLDER, {path, QStringLiteral("sql")});
        QCOMPARE(other.line(), QByteArray("ready"));
        auto ask = [&](const QString &sql) {
            other.say(sql.toUtf8());
            return other.line();
        };
        for (const QString &sql : before)
            QCOMPARE(ask(sql), QByteArray("ok"));

        QByteArray answeredMeanwhile = "(not asked)";
        pointsReached().clear();
        const QString underLock = QStringLiteral("copy as it stands: under lock");
        atPoint() = [&](const QString &point) {
            if (point == underLock)
                answeredMeanwhile = ask(meanwhile);
        };
        platform::steps::setHook(actAtPoint);
        const QString kept = KeepDamagedCopy(path);
        platform::steps::setHook(nullptr);
        atPoint() = nullptr;
        QVERIFY(!kept.isEmpty());
        QCOMPARE(pointsReached().count(underLock), 1);
        // A write waited for as long as the other program waits, then was told busy.
        QCOMPARE(answeredMeanwhile, answer);
        for (const QString &sql : after)
            QCOMPARE(ask(sql), QByteArray("ok"));
        QCOMPARE(ask(QStringLiteral("SELECT Prijs FROM CdInfo WHERE rowid <= 2 ORDER BY rowid")), QByteArray("ok 5700 10050"));
        other.say("stop");
        QCOMPARE(other.finish(), 0);

        QCOMPARE(QFileInfo::exists(kept + QStringLiteral("-wal")), !rollback);
        dao::Database db = openDb(kept);
        dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), copied);
        rs.moveNext();
        QCOMPARE(rs.value(QStringLiteral("Prijs")).toDouble(), 0.0);
        QCOMPARE(rs.recordCount(), 40);
        db.close();
    }

    // Another program in the middle of a write whose pages went into the file
    // already (a rollback journal): no copy is read of a file half written;
    // after waiting as a connection waits, the copy is given up as in use,
    // with nothing of it left, and the other program commits as it meant to.
    void noCopyOfAFileHalfWritten()
    {
        const QString path = filledCatalogue(folder_);
        {
            dao::Database db = openDb(path);
            db.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            db.close();
        }
        Helper other(DB_HOLDER, {path, QStringLiteral("sql")});
        QCOMPARE(other.line(), QByteArray("ready"));
        auto ask = [&](const QString &sql) {
            other.say(sql.toUtf8());
            return other.line();
        };
        for (const char *sql : {"PRAGMA cache_size=2", "BEGIN", "UPDATE Klanto SET Tijd = 1234"})
            QCOMPARE(ask(QString::fromLatin1(sql)), QByteArray("ok"));
        const QStringList before = filesIn(folder_);
        QVERIFY(before.contains(QStringLiteral("A.klt-journal")));

        bool noRoom = true;
        bool inUse = false;
        QCOMPARE(KeepDamagedCopy(path, &noRoom, &inUse), QString());
        QVERIFY(inUse);
        QVERIFY(!noRoom);
        QCOMPARE(filesIn(folder_), before);
        QCOMPARE(ask(QStringLiteral("COMMIT")), QByteArray("ok"));
        other.say("stop");
        QCOMPARE(other.finish(), 0);
        QCOMPARE(filesIn(folder_), QStringList{QStringLiteral("A.klt")});
    }

    // The repair of a file that is not there names it and says so.
    void missingCatalogue_data()
    {
        QTest::addColumn<bool>("repairOnly");
        QTest::newRow("reopened") << false;
        QTest::newRow("repair run") << true;
    }
    void missingCatalogue()
    {
        QFETCH(bool, repairOnly);
        CatalogusFile = QStringLiteral("Gone.klt");
        RepairOnly = repairOnly;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QVERIFY(!IsCatalogusOpen());
        QStringList expected{told({351, kTextRepairNoSuchFile}, QDir(folder_).absoluteFilePath(QStringLiteral("Gone.klt")))};
        if (!repairOnly)
            expected << Texts::of(82); // the opening that follows
        QCOMPARE(answers.texts(), expected);
        QCOMPARE(filesIn(folder_), QStringList());
    }

    // The repair of what is no file (a folder, a pipe, a link to a pipe)
    // says so and names it; nothing is opened, made or changed.
    void repairOfWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("repairOnly");
        QTest::newRow("a folder") << "folder" << true;
        QTest::newRow("a pipe") << "pipe" << true;
        QTest::newRow("a link to a pipe") << "link" << true;
        QTest::newRow("a pipe, reopened") << "pipe" << false;
    }
    void repairOfWhatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, repairOnly);
        const QString name = QStringLiteral("C.klt");
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(folder_).mkdir(name));
        } else {
            QCOMPARE(::mkfifo("pipe", 0600), 0);
            if (kind == QLatin1String("pipe"))
                QCOMPARE(::rename("pipe", "C.klt"), 0);
            else
                QCOMPARE(::symlink("pipe", "C.klt"), 0);
        }
        const QStringList before = filesIn(folder_);
        CatalogusFile = name;
        RepairOnly = repairOnly;
        Answers answers;
        QVERIFY(!RepairCatalogus());
        QVERIFY(!IsCatalogusOpen());
        QStringList expected{told({351, kTextRepairNotRegularFile}, QDir(folder_).absoluteFilePath(name))};
        if (!repairOnly)
            expected << Texts::of(82); // the opening that follows
        QCOMPARE(answers.texts(), expected);
        QCOMPARE(filesIn(folder_), before);
    }

    // A repair removes only what it can show it made, never a file of the
    // user's by the look of its name: complete catalogues of the user's named
    // like the repair's copies, or a folder of the user's named like the
    // repair's own, stay as they were.
    void ownFilesNamedLikeTheCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder"); // a folder of that name holding the user's catalogue as "Klanto.~$~"
        QTest::newRow("the stem itself") << "Klanto.~$~" << false;
        QTest::newRow("the stem, a dot and a word") << "Klanto.~$~.old" << false;
        QTest::newRow("the stem, a dot and a digit") << "Klanto.~$~.1" << false;
        QTest::newRow("the stem, a dot and ten letters and digits") << "Klanto.~$~.abcde12345" << false;
        QTest::newRow("the stem and a mark of the user's") << "Klanto.~$~_old" << false;
        QTest::newRow("letters straight after the stem") << "Klanto.~$~old" << false;
        QTest::newRow("a dot and more than letters") << "Klanto.~$~.old~" << false;
        QTest::newRow("a dot alone") << "Klanto.~$~." << false;
        QTest::newRow("a folder named like the repair's own") << "Klanto.~$~.abcde12345" << true;
    }
    void ownFilesNamedLikeTheCopies()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        const QString path = catalogueOf(folder_, QStringLiteral("c.klt"), QStringLiteral("C"), 3);
        // The user's own catalogue under that name, as complete as the one repaired.
        const QString users = folder_ + QLatin1Char('/') + name + (folder ? QStringLiteral("/Klanto.~$~") : QString());
        if (folder)
            QVERIFY(QDir(folder_).mkdir(name));
        QVERIFY(QFile::copy(path, users));
        const QByteArray hash = hashOf(users);
        const QStringList before = contentsOf(users);
        CatalogusFile = path;
        RepairOnly = true;
        Answers answers;
        QVERIFY(RepairCatalogus());
        QStringList expected{QStringLiteral("c.klt"), name};
        expected.sort();
        QCOMPARE(filesIn(folder_), expected);
        if (folder)
            QCOMPARE(filesIn(folder_ + QLatin1Char('/') + name), QStringList{QStringLiteral("Klanto.~$~")});
        QCOMPARE(hashOf(users), hash);
        QCOMPARE(contentsOf(users), before);
    }
};

PLATORIX_TEST_MAIN(TestCatalogueRepair)
#include "tst_catalogue_repair.moc"
