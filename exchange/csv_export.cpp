#include "exchange/csv_export.h"

#include "exchange/csv_dialect.h"
#include "exchange/export_busy.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/files/locked_file.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Big enough that writes are few, small beside any catalogue's file.
constexpr qsizetype kBufferBytes = 1 << 20;

struct Appender {
    QString fileName;
    platform::LockedFile target;
    off_t size = 0;
    QByteArray buffer;
    bool failed = false;

    void put(const QByteArray &bytes)
    {
        buffer += bytes;
        if (buffer.size() >= kBufferBytes)
            flush();
    }
    void flush()
    {
        if (!failed && !platform::writeAll(target.descriptor(), buffer))
            failed = true;
        buffer.clear();
    }
    // Leaves the file as it was before the export began; still under the lock.
    void undo()
    {
        if (target.created())
            ::unlink(QFile::encodeName(fileName).constData());
        else if (::ftruncate(target.descriptor(), size) != 0)
            qWarning("%s could not be cut back", qPrintable(fileName));
        target.close();
    }
};

// The file's form as the import reads it, read on the descriptor held (a
// second one, closed, would drop the process's record locks on the file);
// nothing when it cannot be read. A file the import refuses whole sets
// refusal. Given dates, every record read goes past it too, as the import's
// own look at a file's dates goes over the records.
std::optional<CsvFileForm> readForm(int fd, CsvRefusal &refusal, FileDateOrder *dates)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    CsvRecordReader reader(file);
    QList<CsvRecord> ahead;
    if (const QChar separator = ForeignSeparatorAhead(reader, ahead); !separator.isNull()) {
        refusal.kind = CsvRefusal::Separator;
        refusal.separator = separator;
        return std::nullopt;
    }
    if (dates)
        for (const CsvRecord &record : std::as_const(ahead))
            dates->see(record);
    for (CsvRecord record; reader.next(record);)
        if (dates)
            dates->see(record);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return reader.form();
}

} // namespace

ExportOutcome AppendCsvLines(const QString &fileName, const CsvRowSource &source, bool songsPage, CsvRefusal *refusal)
{
    if (!TargetMayBeWritten(fileName))
        return ExportOutcome::Failed;
    Appender out;
    out.fileName = fileName;
    // Appending: every write lands at the end, wherever another writer left it.
    switch (out.target.open(fileName, O_RDWR | O_APPEND | O_CREAT, ExportLockWaitMs())) {
    case platform::LockedFile::Result::Locked:
        break;
    case platform::LockedFile::Result::Busy:
        return ExportOutcome::Busy;
    default:
        return ExportOutcome::Failed;
    }
    const int fd = out.target.descriptor();
    // Open in another program, the file would lose the new lines when that
    // program saves it: told before anything is written. Another export
    // into it was waited for above.
    if (!out.target.created() && TargetOpenElsewhereWhileHeld(platform::linkTarget(fileName), fd)) {
        out.target.close();
        return ExportOutcome::Busy;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.target.close();
        return ExportOutcome::Failed;
    }
    out.size = st.st_size;
    // The new lines are written as the import reads the file: the judge of
    // its separator, line end and encoding is the import's own reader, and
    // on a month-first desktop of its dates' order the import's own look at
    // them. Day first otherwise: a file whose dates show no order, or both,
    // reads the program's own form.
    CsvRefusal refused;
    FileDateOrder dates;
    const std::optional<CsvFileForm> form = readForm(fd, refused, FileDateOrder::asked() ? &dates : nullptr);
    const bool wide = form && (form->encoding == CsvFileForm::Encoding::Utf16LE
                               || form->encoding == CsvFileForm::Encoding::Utf16BE);
    // Half a character at the end of a UTF-16 file: whatever followed would
    // be read a byte out of step.
    if (!form || (wide && out.size % 2 != 0)) {
        out.undo();
        if (refusal)
            *refusal = refused;
        return ExportOutcome::Failed;
    }
    // Written with the first line only: no rows, no change.
    QByteArray lead;
    if (form->empty)
        lead = kUtf8Bom;
    else if (form->lastLineOpen)
        lead = ExchangeLineBytes(QString(), *form).value_or(QByteArray());
    out.buffer.reserve(kBufferBytes + 4096);
    const ExchangeForms forms(dates.order());
    qint64 row = 0;
    try {
        source([&](const ExportRegel &regel) {
            ++row;
            const QString line = CsvLine(forms.fields(regel), songsPage);
            const std::optional<QByteArray> bytes = ExchangeLineBytes(line, *form);
            if (!bytes) {
                refused.kind = line.contains(QChar(kUnreadableCharacter)) ? CsvRefusal::Unreadable
                                                                          : CsvRefusal::Character;
                refused.row = row;
                refused.line = line;
                return false;
            }
            if (row == 1)
                out.put(lead);
            out.put(*bytes);
            return !out.failed;
        });
    } catch (...) {
        out.undo();
        throw;
    }
    if (refused.kind == CsvRefusal::None)
        out.flush();
    if (out.failed || refused.kind != CsvRefusal::None) {
        out.undo();
        if (refusal)
            *refusal = refused;
        return ExportOutcome::Failed;
    }
    out.target.close();
    return ExportOutcome::Written;
}

ExportOutcome AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage,
                             CsvRefusal *refusal)
{
    return AppendCsvLines(
        fileName,
        [&](const std::function<bool(const ExportRegel &)> &take) {
            for (const ExportRegel &row : rows)
                if (!take(row))
                    return;
        },
        songsPage, refusal);
}

QString CsvRefusalText(const CsvRefusal &refusal)
{
    switch (refusal.kind) {
    case CsvRefusal::None:
        break;
    case CsvRefusal::Separator:
        return GetTaalTekst({kTextNotExported, kTextSeparatedBy, ForeignSeparatorText(refusal.separator), kTextNotByCommas});
    case CsvRefusal::Character:
    case CsvRefusal::Unreadable:
        return (refusal.kind == CsvRefusal::Unreadable
                    ? GetTaalTekst({kTextNotExported, kTextUnreadableCharacterIn, kTextRow})
                    : GetTaalTekst({kTextNotExported, kTextCharacterDoesNotFit, kTextFilesEncoding, kTextRow}))
               + QLatin1Char(' ') + QString::number(refusal.row) + QLatin1Char(':') + QLatin1Char('\n') + refusal.line;
    }
    return QString();
}

bool ExportCsv(const QString &fileName)
{
    const FRMKlanto *window = MainWindow();
    if (!window)
        return true;
    const ExportPage page = CurrentExportPage(*window);
    if (page == ExportPage::Other)
        return true;
    ExportOutcome outcome = ExportOutcome::Failed;
    CsvRefusal refusal;
    {
        const ExportBusy busy;
        outcome = AppendCsvLines(
            fileName, [&](const std::function<bool(const ExportRegel &)> &take) { ForEachSelectedRow(*window, take); },
            page == ExportPage::Songs, &refusal);
    }
    if (outcome == ExportOutcome::Busy)
        platform::MsgBox(FileInUseText(fileName));
    else if (outcome != ExportOutcome::Written && refusal.kind != CsvRefusal::None)
        platform::MsgBox(CsvRefusalText(refusal) + QLatin1Char('\n') + QDir::toNativeSeparators(fileName));
    else if (outcome != ExportOutcome::Written)
        platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
    return outcome == ExportOutcome::Written;
}
