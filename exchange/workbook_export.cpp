#include "exchange/workbook_export.h"

#include "exchange/export_busy.h"
#include "exchange/selection.h"
#include "exchange/workbook.h"
#include "exchange/xlsx_append.h"
#include "main_window/frm_klanto.h"
#include "platform/files/locked_file.h"
#include "platform/files/owned_removal.h"
#include "platform/files/user_file.h"
#include "platform/steps/write_steps.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int rowLimit = kWorkbookRowLimit;

void tell(int text, const QString &fileName)
{
    platform::MsgBox(GetTaalTekst({text}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
}

void tellExtras(const QList<WorkbookExtra> &extras, const QString &fileName)
{
    QStringList what;
    for (const WorkbookExtra e : extras)
        what << GetTaalTekst({kTextWorkbookExtra + int(e)});
    platform::MsgBox(GetTaalTekst({kTextWorkbookExtras}) + QLatin1Char(' ') + what.join(QStringLiteral(", ")) + QLatin1Char(' ')
                     + GetTaalTekst({kTextWorkbookExtrasEnd}) + QLatin1Char('\n') + QDir::toNativeSeparators(fileName));
}

QStringList headerTexts()
{
    QStringList header;
    for (int n : kExchangeHeader)
        header << GetTaalTekst({n});
    return header;
}

// Takes away the temporary files of earlier exports to this workbook that
// died before their rename: a living export holds a lock on its own. The
// folder may be shared: only this user's files go, and never through a link.
void removeAbandoned(const QString &folder, const QString &prefix)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QByteArray entry = QFile::encodeName(name);
        const int fd = platform::openOwned(dir, entry.constData(), false);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            platform::removeIfSame(dir, entry.constData(), fd, false);
        ::close(fd);
    }
    ::close(dir);
}

QString randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))]);
    return out;
}

// A new file beside the target, locked while it is written: made with the
// mode new files get, so a new workbook follows the umask.
struct TempFile {
    QString path;
    int fd = -1;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!path.isEmpty())
            ::unlink(QFile::encodeName(path).constData());
    }
    bool make(const QString &folder, const QString &prefix)
    {
        for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
            path = folder + QLatin1Char('/') + prefix + randomSuffix();
            fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            path.clear();
            return false;
        }
        return true;
    }
};

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

// Writes the workbook beside the target (write is handed the temporary
// file's name and descriptor) and renames it into place; the target is the
// real file, never a link to it.
bool replaceWith(const QString &target, const std::function<bool(const QString &, int)> &write)
{
    const QFileInfo info(target);
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    removeAbandoned(info.absolutePath(), prefix);
    TempFile temp;
    if (!temp.make(info.absolutePath(), prefix))
        return false;
    platform::steps::reach("workbook: temporary file made");
    if (!write(temp.path, temp.fd))
        return false;
    platform::steps::reach("workbook: temporary file written");
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        if (::fchown(temp.fd, old.st_uid, old.st_gid) != 0)
            (void)!::fchown(temp.fd, uid_t(-1), old.st_gid);
        ::fchmod(temp.fd, old.st_mode & 07777);
    }
    // On disk before it takes the workbook's name: a power cut must leave the old workbook or the whole new one.
    if (::fsync(temp.fd) != 0)
        return false;
    if (std::rename(QFile::encodeName(temp.path).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temp.path.clear();
    platform::steps::reach("workbook: renamed");
    if (const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// An exclusive lock on a folder for as long as it lives: the workbook is
// replaced by a rename, so a lock on the file itself would be left behind
// on the old one.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    // False when another holder kept it for all of waitMs. A folder that
    // cannot be opened is not locked (and counts as taken).
    bool take(int waitMs)
    {
        if (fd_ < 0)
            return true;
        const QDeadlineTimer deadline(waitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

private:
    int fd_;
};

// A file told no workbook that is one damaged: a zip archive whose
// directory cannot be read (or is a 64-bit one), or whose workbook part does
// not unpack whole.
bool damagedWorkbook(const QString &path)
{
    {
        QFile file;
        if (platform::openUserFile(file, path) != platform::UserFileState::Regular
            || file.read(4) != QByteArrayView("PK\x03\x04"))
            return false;
    }
    const std::optional<ZipArchive> zip = ZipArchive::ofFile(path);
    return !zip || zip->entry("xl/workbook.xml");
}

} // namespace

void SetWorkbookRowLimit(int rows) { rowLimit = rows > 0 ? rows : kWorkbookRowLimit; }

WorkbookAppend AppendToWorkbook(const QString &fileName, const QStringList &header, int limit,
                                const std::function<void(ExchangeRowAppender &)> &fill)
{
    WorkbookAppend done;
    const QString target = platform::linkTarget(fileName);
    FolderLock lock(QFileInfo(target).absolutePath());
    if (!lock.take(ExportLockWaitMs())) {
        done.outcome = ExportOutcome::Busy;
        return done;
    }
    platform::steps::reach("workbook: folder locked");
    // Replaced by a rename, a read-only workbook would take the rows all
    // the same (and keep its mode).
    if (!TargetMayBeWritten(target)) {
        done.refusal = 833;
        return done;
    }
    if (!QFileInfo::exists(target)) {
        SheetContent sheet;
        {
            // The rows go into the sheet as they are read; none are gathered.
            ExchangeRowAppender appender(sheet, header, limit);
            fill(appender);
            done.rows = appender.result();
        }
        if (!replaceWith(target, [&](const QString &path, int) { return WriteXlsx(path, sheet); })) {
            done.refusal = 833;
            return done;
        }
        done.outcome = ExportOutcome::Written;
        return done;
    }
    // Open in another program, the workbook would lose the rows when that
    // program saves it: told before anything is read or written.
    if (TargetOpenElsewhere(target)) {
        done.outcome = ExportOutcome::Busy;
        return done;
    }
    // An existing workbook takes the rows in its own parts; the rest of it
    // is copied as it was, so nothing the user made of it is lost. A zip
    // archive that cannot be read whole (damaged, 64-bit) is unreadable,
    // not a workbook of another layout.
    if (const WorkbookFormat format = DetectWorkbookFormat(target); format != WorkbookFormat::Xlsx) {
        done.refusal = format == WorkbookFormat::Unknown && damagedWorkbook(target) ? 832 : 830;
        return done;
    }
    // Read packed, as the import reads: a workbook the import takes is never
    // refused here for its size.
    WorkbookReadFailure failure = WorkbookReadFailure::None;
    std::optional<SheetRows> rows = ReadWorkbookRows(target, {}, &failure);
    if (!rows) {
        done.refusal = failure == WorkbookReadFailure::TooMuchText ? kTextTooMuchText : 832;
        return done;
    }
    if (!InExchangeLayout(*rows)) {
        done.refusal = rows->sheetCount > 1 ? kTextWorkbookSheets : 830;
        return done;
    }
    const int lastRow = rows->size() > 0 ? rows->row(rows->size() - 1) : -1;
    const bool withHeader = rows->size() == 0 || rows->row(0) != 0;
    rows.reset();
    // A sheet whose rows reach the limit takes none: it is neither unpacked
    // nor written. Otherwise the rows go below every row it uses or lists.
    int firstRow = limit;
    std::optional<XlsxAppend> workbook;
    if (lastRow + 1 < limit) {
        QByteArray bytes;
        {
            QFile file;
            if (platform::openUserFile(file, target) != platform::UserFileState::Regular) {
                done.refusal = 832;
                return done;
            }
            bytes = file.readAll();
        }
        XlsxAppend::Refusal why = XlsxAppend::Refusal::Unreadable;
        workbook = XlsxAppend::open(bytes, &why);
        if (!workbook) {
            // The import reads it: the export says why it does not add to it.
            switch (why) {
            case XlsxAppend::Refusal::Unreadable: done.refusal = 832; break;
            case XlsxAppend::Refusal::Layout: done.refusal = kTextWorkbookLayout; break;
            case XlsxAppend::Refusal::Utf16: done.refusal = kTextWorkbookUtf16; break;
            case XlsxAppend::Refusal::CellFormats: done.refusal = kTextWorkbookCellFormats; break;
            }
            return done;
        }
        if (workbook->sheetProtected()) {
            done.refusal = kTextWorkbookExtras;
            done.extras = {WorkbookExtra::Protection};
            return done;
        }
        firstRow = qMax(lastRow + 1, workbook->rowsEnd(limit));
    }
    // The header goes into row 1 of the new cells; withRows takes it only
    // where the sheet's row 1 is empty.
    SheetContent added;
    {
        ExchangeRowAppender appender(added, header, limit, firstRow);
        fill(appender);
        done.rows = appender.result();
    }
    // Nothing to add (the sheet full, nothing selected, the header there):
    // the workbook is left as it is, not packed again.
    if (!workbook || (done.rows.written == 0 && !withHeader)) {
        done.outcome = ExportOutcome::Written;
        return done;
    }
    const QByteArray result = workbook->withRows(added, withHeader);
    if (result.isEmpty()
        || !replaceWith(target, [&](const QString &, int fd) { return writeAll(fd, result); })) {
        done.refusal = 833;
        return done;
    }
    done.outcome = ExportOutcome::Written;
    return done;
}

bool ExportXls(const QString &fileName)
{
    const FRMKlanto *window = MainWindow();
    if (!window)
        return true;
    WorkbookAppend done;
    {
        const ExportBusy busy;
        done = AppendToWorkbook(fileName, headerTexts(), rowLimit, [&](ExchangeRowAppender &appender) {
            ForEachSelectedRow(*window, [&](const ExportRegel &r) { return appender.add(r); });
        });
    }
    // Told once the workbook is written: the file is not held while the user reads.
    if (done.rows.full)
        platform::MsgBox(GetTaalTekst({113}));
    if (done.outcome == ExportOutcome::Busy)
        platform::MsgBox(FileInUseText(fileName));
    else if (done.refusal == kTextWorkbookExtras)
        tellExtras(done.extras, fileName);
    else if (done.outcome == ExportOutcome::Failed)
        tell(done.refusal ? done.refusal : 833, fileName);
    return done.outcome == ExportOutcome::Written;
}
