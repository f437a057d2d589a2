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
bool selectsEveryIndex(dao::Database &db, QStringList *problems = nullptr)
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

bool CheckCatalogus(const QString &path, QString *problem)
{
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
        return false;
    }

    QStringList problems;
    bool indexesOk = selectsEveryIndex(db);
    if (!indexesOk) {
        // A unique index that duplicates forbid is the reason worth telling.
        CreateIndexes(db, &problems);
        CreateRelations(db);
        indexesOk = selectsEveryIndex(db, &problems);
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

bool copyBytes(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// Copies source to a new file target, made exclusively; nothing is left on failure.
bool copyExclusively(const QString &source, const QString &target)
{
    platform::UserFileState state;
    const int from = platform::openRegularFile(source, state);
    if (from < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(from, &st) == 0;
    const QByteArray name = QFile::encodeName(target);
    const int to = ok ? ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    ok = to >= 0 && copyBytes(from, to) && ::fchmod(to, st.st_mode & 07777) == 0 && ::fsync(to) == 0;
    if (to >= 0 && ::close(to) != 0)
        ok = false;
    ::close(from);
    if (!ok && to >= 0)
        ::unlink(name.constData());
    return ok;
}

} // namespace

namespace {

// The names of the copies kept aside of the catalogue real, oldest first: "<name>.damaged-"
// and the seventeen digits of their time, each with its log when it has one.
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

// Removes name from the folder when it is a regular file of this user, never through a link.
void removeOwnedFile(int folder, const QByteArray &name)
{
    const int fd = platform::openOwned(folder, name.constData(), false);
    if (fd < 0)
        return;
    platform::removeIfSame(folder, name.constData(), fd, false);
    ::close(fd);
}

// A catalogue damaged at every start would fill its folder: the last few copies stay. The
// folder may be shared, and names alike may be anyone's: only this user's own regular files
// count and go, and the copy just made (kept) always stays, one of the few.
void pruneCopiesKeptAside(int folder, const QString &real, const QString &kept)
{
    const QString keptName = QFileInfo(kept).fileName();
    QList<QByteArray> owned;
    for (const QString &name : copiesKeptAside(real)) {
        const QByteArray entry = QFile::encodeName(name);
        const int fd = name == keptName ? -1 : platform::openOwned(folder, entry.constData(), false);
        if (fd < 0)
            continue;
        ::close(fd);
        owned << entry;
    }
    for (qsizetype i = 0; i + kDamagedCopiesKept - 1 < owned.size(); ++i) {
        removeOwnedFile(folder, owned.at(i));
        removeOwnedFile(folder, owned.at(i) + "-wal");
    }
}

} // namespace

QString KeepDamagedCopy(const QString &catalogue)
{
    const QString real = QFileInfo(catalogue).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    const QString aside =
        real + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!copyExclusively(real, aside))
        return QString();
    // Committed changes still in the write-ahead log belong to the original too.
    const QString log = real + QStringLiteral("-wal");
    if (QFileInfo(log).size() > 0 && !copyExclusively(log, aside + QStringLiteral("-wal"))) {
        QFile::remove(aside);
        return QString();
    }
    const int folder = ::open(QFile::encodeName(QFileInfo(real).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        pruneCopiesKeptAside(folder, real, aside);
        ::fsync(folder);
        ::close(folder);
    }
    return aside;
}

QString CompactionFileFor(const QString &catalogue)
{
    return QFileInfo(catalogue).absoluteDir().filePath(QStringLiteral("Klanto.~$~"));
}

bool RepairCatalogus(bool tellUnfit)
{
    CloseCatalogus();
    bool compacted = false;
    try {
        WS->compactAndReplace(CatalogusFile, CompactionFileFor(CatalogusFile));
        compacted = true;
    } catch (const dao::Error &e) {
        // The file as the refusal concerns it: the one a link leads to.
        const QString real = QFileInfo(CatalogusFile).canonicalFilePath();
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
            tellUser({351, kTextRepairNoSuchFile}, warning, {137}, QFileInfo(CatalogusFile).absoluteFilePath());
        else
            tellUser({351}, warning, {137});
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
