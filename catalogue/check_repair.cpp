#include "catalogue/check_repair.h"

#include "catalogue/catalogue_state.h"
#include "catalogue/open_catalogue.h"
#include "catalogue/schema.h"
#include "catalogue/user_messages.h"
#include "platform/files/owned_removal.h"
#include "platform/files/user_file.h"
#include "platform/ui/message_service.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using catalogue_detail::tellUser;

namespace {

bool isOrdinaryFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

std::optional<mode_t> modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode;
}

// Read-only is the owner's missing write permission; clearing it keeps every other bit.
bool makeWritable(const QString &path)
{
    const std::optional<mode_t> mode = modeOf(path);
    if (!mode)
        return false;
    if (*mode & S_IWUSR)
        return true;
    ::chmod(QFile::encodeName(path).constData(), (*mode & 07777) | S_IWUSR);
    const std::optional<mode_t> after = modeOf(path);
    return after && (*after & S_IWUSR);
}

struct TableIndexes {
    const char *table;
    QList<const char *> indexes;
};

// Selecting each index on a cursor of its table tests that it exists by that
// name; the layer counts an index or table as there only when the file itself
// holds it as described. problems receives what failed.
// Notes what kept a step of the check from its work: another program holding the file, or no
// room (the engine's shared memory of the log could not grow, say). Damage is no hindrance.
void noteHindrance(const dao::Error &e, CheckHindrance *hindrance)
{
    if (!hindrance || *hindrance != CheckHindrance::None)
        return;
    if (e.number() == dao::err::CurrentlyLocked || e.number() == dao::err::ExclusivelyHeld)
        *hindrance = CheckHindrance::InUse;
    else if (e.number() == dao::err::DiskFull)
        *hindrance = CheckHindrance::NoRoom;
}

bool selectsEveryIndex(dao::Database &db, QStringList *problems = nullptr, CheckHindrance *hindrance = nullptr)
{
    static const QList<TableIndexes> order = {
        {"Klanto", {"Lied", "Uitvoerder", "SerieNR", "Serie_Zijde_NR"}},
        {"CdInfo", {"Soort", "Titel", "SerieNR"}},
        {"Types", {"TypeNR", "TypeText"}},
        {"Plaatsen", {"PlaatsNR", "PlaatsText"}},
    };
    bool all = true;
    for (const TableIndexes &t : order) {
        dao::Recordset rs;
        try {
            rs = db.openTable(QString::fromLatin1(t.table));
        } catch (const dao::Error &e) {
            all = false;
            if (problems)
                problems->append(e.text());
            noteHindrance(e, hindrance);
            continue;
        }
        for (const char *index : t.indexes) {
            try {
                rs.setIndex(QString::fromLatin1(index));
            } catch (const dao::Error &e) {
                all = false;
                if (problems)
                    problems->append(e.text());
            }
        }
        rs.close();
    }
    return all;
}

struct RelationWalk {
    int correct = 0;
    bool broken = false;
};

// Counts the three relations that are linked on their own field, deletes
// relations of other names, and stops at the first wrongly linked one.
RelationWalk walkRelations(dao::Database &db)
{
    static const char *const own[][2] = {
        {"Rel_CD2Song", "SerieNR"},
        {"Rel_Type2CD", "TypeNR"},
        {"Rel_CD2Plaats", "PlaatsNR"},
    };
    RelationWalk walk;
    QList<dao::Relation> relations;
    try {
        relations = db.relations();
    } catch (const dao::Error &) {
        walk.broken = true;
        return walk;
    }
    for (const dao::Relation &rel : relations) {
        const char *linkField = nullptr;
        for (const auto &o : own)
            if (rel.name.compare(QLatin1String(o[0]), Qt::CaseInsensitive) == 0)
                linkField = o[1];
        if (!linkField) {
            try {
                db.deleteRelation(rel.name);
            } catch (const dao::Error &) {
            }
            continue;
        }
        const QLatin1String expected(linkField);
        bool linked = false;
        for (const dao::RelationField &f : rel.fields)
            if (f.name.compare(expected, Qt::CaseInsensitive) == 0)
                linked = f.foreignName.compare(expected, Qt::CaseInsensitive) == 0;
        if (!linked) {
            walk.broken = true;
            break;
        }
        ++walk.correct;
    }
    return walk;
}

} // namespace

bool CheckCatalogus(const QString &path)
{
    return CheckCatalogus(path, nullptr);
}

bool CheckCatalogus(const QString &path, QString *problem, CheckHindrance *hindrance)
{
    if (hindrance)
        *hindrance = CheckHindrance::None;
    // Only a file known to be a catalogue may have its mode changed.
    if (!isOrdinaryFile(path) || !dao::Workspace::isDatabaseFile(path))
        return false;
    if (!makeWritable(path)) {
        if (qApp)
            QApplication::beep();
        tellUser({73}, platform::vbOKOnly);
        return false;
    }

    dao::Database db;
    try {
        db = WS->openDatabase(path, dao::OpenMode::Shared);
    } catch (const dao::Error &e) {
        if (problem)
            *problem = e.text();
        noteHindrance(e, hindrance);
        return false;
    }

    QStringList problems;
    bool indexesOk = selectsEveryIndex(db, nullptr, hindrance);
    if (!indexesOk) {
        // A unique index that duplicates forbid is the reason worth telling.
        CreateIndexes(db, &problems);
        CreateRelations(db);
        indexesOk = selectsEveryIndex(db, &problems, hindrance);
    }

    RelationWalk walk;
    for (int pass = 0; pass < 2; ++pass) {
        walk = walkRelations(db);
        if (walk.correct >= 3)
            break;
        CreateRelations(db);
    }

    db.close();
    const bool fit = indexesOk && walk.correct == 3 && !walk.broken;
    if (problem) {
        problems.removeDuplicates();
        *problem = fit ? QString() : problems.join(QLatin1Char('\n'));
    }
    return fit;
}

namespace {

// The names of the copies kept aside of the catalogue real, oldest first: "<name>.damaged-"
// and the seventeen digits of their time.
QStringList copiesKeptAside(const QString &real)
{
    const QFileInfo info(real);
    const QString stem = info.fileName() + QStringLiteral(".damaged-");
    QStringList copies;
    for (const QString &name : info.absoluteDir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QStringView stamp = QStringView(name).mid(stem.size());
        if (name.startsWith(stem) && stamp.size() == 17
            && std::all_of(stamp.begin(), stamp.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            copies << name;
    }
    return copies;
}

// A file as the program left it: where it is and what it was then. A file of that name that is
// another (a user's put in its place, or one changed since) is not the program's to remove.
struct KeptFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 seconds = 0;
    long nanoseconds = 0;
    QString path;

    static KeptFile of(const struct stat &st, const QString &path)
    {
        return {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, path};
    }
    bool operator==(const KeptFile &) const = default;

    QByteArray line() const
    {
        return QByteArray::number(quint64(device)) + ' ' + QByteArray::number(quint64(inode)) + ' '
               + QByteArray::number(qint64(size)) + ' ' + QByteArray::number(seconds) + ' '
               + QByteArray::number(qint64(nanoseconds)) + ' ' + QUrl::toPercentEncoding(path) + '\n';
    }
    static std::optional<KeptFile> read(const QByteArray &line)
    {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 6)
            return std::nullopt;
        bool ok[5] = {};
        KeptFile k{dev_t(f[0].toULongLong(&ok[0])), ino_t(f[1].toULongLong(&ok[1])), off_t(f[2].toLongLong(&ok[2])),
                   f[3].toLongLong(&ok[3]), long(f[4].toLong(&ok[4])), QUrl::fromPercentEncoding(f[5])};
        if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || k.path.isEmpty())
            return std::nullopt;
        return k;
    }
};

// Where the program notes each copy it keeps of a damaged catalogue, and nothing else: a folder
// of its own among the user's data.
QString keptFilesFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Platorix");
}

constexpr char kKeptFilesRecord[] = "kept-copies";

// The copies noted; none when the record is missing or no regular file (never followed as a link).
QList<KeptFile> readKeptFiles()
{
    QList<KeptFile> kept;
    platform::UserFileState state;
    const int fd = platform::openRegularFile(keptFilesFolder() + QLatin1Char('/') + QLatin1String(kKeptFilesRecord), state,
                                             platform::Links::Refuse);
    if (fd < 0)
        return kept;
    QByteArray text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    for (const QByteArray &line : text.split('\n'))
        if (const std::optional<KeptFile> k = KeptFile::read(line))
            kept << *k;
    return kept;
}

// Replaces the record by kept, whole or not at all. A record that cannot be written costs only
// the tidying: a copy not noted is never removed.
void writeKeptFiles(const QList<KeptFile> &kept)
{
    const QString folderPath = keptFilesFolder();
    if (!QDir().mkpath(folderPath))
        return;
    const int folder = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    QByteArray text;
    for (const KeptFile &k : kept)
        text += k.line();
    const QByteArray temporary = QByteArray(kKeptFilesRecord) + ".new-" + QByteArray::number(::getpid());
    ::unlinkat(folder, temporary.constData(), 0);
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        done += std::max<ssize_t>(w, 0);
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    // A record found in its place that is no regular file is left alone.
    struct stat st {};
    if (ok && ::fstatat(folder, kKeptFilesRecord, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        ok = false;
    if (!ok || ::renameat(folder, temporary.constData(), folder, kKeptFilesRecord) != 0)
        ::unlinkat(folder, temporary.constData(), 0);
    ::close(folder);
}

// name in the folder (a descriptor) as it is now, when it is a regular file of this user; it is
// not followed as a link. fd receives a descriptor on it, which the caller closes.
std::optional<KeptFile> ownFileIn(int folder, const QString &folderPath, const QString &name, int *fd)
{
    *fd = platform::openOwned(folder, QFile::encodeName(name).constData(), false);
    struct stat st {};
    if (*fd < 0 || ::fstat(*fd, &st) != 0)
        return std::nullopt;
    return KeptFile::of(st, folderPath + QLatin1Char('/') + name);
}

// A catalogue damaged at every start would fill its folder: of the copies kept of it, the last
// few stay. The folder may be shared, and names alike may be anyone's: only a copy the record
// shows the program made, still the very file it left, goes, with its log when that is shown
// too; the copy just made (kept) always stays, one of the few. The record then notes what was
// just made and forgets the copies of this catalogue that are gone or are no longer as kept.
// True when it removed any.
bool pruneCopiesKeptAside(int folder, const QString &real, const QString &kept)
{
    bool removed = false;
    const QString folderPath = QFileInfo(real).absolutePath();
    const QString keptName = QFileInfo(kept).fileName();
    const QString stem = real + QStringLiteral(".damaged-");
    QList<KeptFile> record = readKeptFiles();
    QList<KeptFile> made;
    for (const QString &name : {keptName, keptName + QStringLiteral("-wal")}) {
        int fd = -1;
        if (const std::optional<KeptFile> k = ownFileIn(folder, folderPath, name, &fd))
            made << *k;
        if (fd >= 0)
            ::close(fd);
    }
    // Notes of this catalogue's copies stay only while the file is still as kept.
    QList<KeptFile> others;
    QList<KeptFile> ours;
    for (const KeptFile &k : std::as_const(record))
        (k.path.startsWith(stem) && QFileInfo(k.path).absolutePath() == folderPath ? ours : others) << k;
    const auto proven = [&](int fd, const std::optional<KeptFile> &now) { return fd >= 0 && now && ours.contains(*now); };

    QStringList owned; // of the program's own copies of this catalogue, oldest first
    for (const QString &name : copiesKeptAside(real)) {
        if (name == keptName)
            continue;
        int fd = -1;
        const std::optional<KeptFile> now = ownFileIn(folder, folderPath, name, &fd);
        if (proven(fd, now))
            owned << name;
        if (fd >= 0)
            ::close(fd);
    }
    for (qsizetype i = 0; i + kDamagedCopiesKept - 1 < owned.size(); ++i) {
        for (const QString &name : {owned.at(i), owned.at(i) + QStringLiteral("-wal")}) {
            int fd = -1;
            const std::optional<KeptFile> now = ownFileIn(folder, folderPath, name, &fd);
            if (proven(fd, now) && platform::removeIfSame(folder, QFile::encodeName(name).constData(), fd, false))
                removed = true;
            if (fd >= 0)
                ::close(fd);
        }
    }
    QList<KeptFile> still = others;
    for (const KeptFile &k : std::as_const(ours)) {
        int fd = -1;
        const std::optional<KeptFile> now = ownFileIn(folder, folderPath, QFileInfo(k.path).fileName(), &fd);
        if (now && *now == k)
            still << k;
        if (fd >= 0)
            ::close(fd);
    }
    writeKeptFiles(still + made);
    return removed;
}

} // namespace

QString KeepDamagedCopy(const QString &catalogue, bool *noRoom, bool *inUse)
{
    if (noRoom)
        *noRoom = false;
    if (inUse)
        *inUse = false;
    const QString real = QFileInfo(catalogue).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    const QString aside =
        real + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    try {
        // Through the engine, under its locks: never beside it, and never while a commit or a
        // checkpoint lands; committed changes still in the log belong to the original too.
        dao::Workspace::copyAsItStands(real, aside);
    } catch (const dao::Error &e) {
        if (noRoom)
            *noRoom = e.number() == dao::err::DiskFull;
        if (inUse)
            *inUse = e.number() == dao::err::CurrentlyLocked || e.number() == dao::err::ExclusivelyHeld;
        return QString();
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(real).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The copy is on the disk under its name already; what goes of the older ones, too.
    if (folder >= 0) {
        if (pruneCopiesKeptAside(folder, real, aside))
            ::fsync(folder);
        ::close(folder);
    }
    return aside;
}

QString CompactionFileFor(const QString &catalogue)
{
    return QFileInfo(catalogue).absoluteDir().filePath(QStringLiteral("Klanto.~$~"));
}

namespace {

// What a repair of catalogue that failed with e tells the user.
void tellRepairFailure(const QString &catalogue, const dao::Error &e)
{
    // The file as the refusal concerns it: the one a link leads to.
    const QString real = QFileInfo(catalogue).canonicalFilePath();
    const unsigned warning = platform::vbOKOnly | platform::vbExclamation;
    if (e.number() == dao::err::ExclusivelyHeld)
        tellUser({218}, platform::vbOKOnly);
    else if (e.number() == dao::err::DiskFull)
        tellUser({kTextRepairDiskFull}, warning, {137});
    else if (e.number() == dao::err::FolderNotWritable)
        tellUser({kTextRepairFolderNotWritable, kTextRepairFolderNotWritable + 1}, warning, {137},
                 QFileInfo(real).absolutePath());
    else if (e.number() == dao::err::ReadOnly)
        tellUser({kTextRepairFileNotWritable, kTextRepairFolderNotWritable + 1}, warning, {137}, real);
    else if (e.number() == dao::err::OtherNames)
        tellUser({kTextRepairOtherNames, kTextRepairOtherNames + 1, kTextRepairOtherNames + 2}, warning, {137}, real);
    else if (e.number() == dao::err::FileNotFound)
        tellUser({351, kTextRepairNoSuchFile}, warning, {137}, QFileInfo(catalogue).absoluteFilePath());
    else if (const QFileInfo named(catalogue); named.exists() && !named.isFile())
        tellUser({351, kTextRepairNotRegularFile}, warning, {137}, named.absoluteFilePath());
    else
        tellUser({351}, warning, {137});
}

} // namespace

bool RepairMayGoAhead(const QString &catalogue)
{
    try {
        dao::Workspace::checkCompactable(catalogue, CompactionFileFor(catalogue));
    } catch (const dao::Error &e) {
        tellRepairFailure(catalogue, e);
        return false;
    }
    return true;
}

bool RepairCatalogus(bool tellUnfit)
{
    CloseCatalogus();
    bool compacted = false;
    try {
        WS->compactAndReplace(CatalogusFile, CompactionFileFor(CatalogusFile));
        compacted = true;
    } catch (const dao::Error &e) {
        tellRepairFailure(CatalogusFile, e);
    }
    if (!RepairOnly) {
        try {
            OpenCatalogus();
        } catch (const std::exception &) {
        }
        // The opening checks the catalogue and tells when it is unfit.
        return compacted && IsCatalogusOpen();
    }
    if (!compacted)
        return false;
    // A compaction copies what the file holds; only the check makes it fit
    // to be opened, and a repair that leaves it unfit is no success.
    QString problem;
    if (!CheckCatalogus(CatalogusFile, &problem)) {
        if (tellUnfit)
            tellUser({351}, platform::vbOKOnly | platform::vbExclamation, {137}, problem);
        return false;
    }
    return true;
}
