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
#include <QStringEncoder>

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

} // namespace

ExportOutcome AppendCsvLines(const QString &fileName, const CsvRowSource &source, bool songsPage)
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
    out.buffer.reserve(kBufferBytes + 4096);
    // A file that begins with a UTF-16 mark is read as UTF-16 whole: its new
    // lines are written so, or the import would read them as other signs.
    // Any other file is read line by line, UTF-8 where a line is.
    std::optional<QStringConverter::Encoding> wide;
    if (out.size >= 2) {
        char mark[2] = {};
        if (::pread(fd, mark, 2, 0) != 2) {
            out.target.close();
            return ExportOutcome::Failed;
        }
        const QByteArrayView head(mark, 2);
        if (head == QByteArrayView(kUtf16LeBom))
            wide = QStringConverter::Utf16LE;
        else if (head == QByteArrayView(kUtf16BeBom))
            wide = QStringConverter::Utf16BE;
    }
    // Half a character at the end of a UTF-16 file: whatever followed would
    // be read a byte out of step.
    if (wide && out.size % 2 != 0) {
        out.target.close();
        return ExportOutcome::Failed;
    }
    QStringEncoder encoder(wide.value_or(QStringConverter::Utf8));
    const auto encoded = [&](const QString &text) -> QByteArray { return wide ? encoder.encode(text) : text.toUtf8(); };
    if (out.size == 0) {
        out.buffer += kUtf8Bom;
    } else {
        char last[2] = {};
        const qsizetype width = wide ? 2 : 1;
        if (::pread(fd, last, size_t(width), out.size - width) != width) {
            out.target.close();
            return ExportOutcome::Failed;
        }
        if (QByteArrayView(last, width) != encoded(QStringLiteral("\n")))
            out.buffer += encoded(QStringLiteral("\r\n"));
    }
    const ExchangeForms forms;
    try {
        source([&](const ExportRegel &row) {
            out.put(encoded(CsvLine(forms.fields(row), songsPage) + QStringLiteral("\r\n")));
            return !out.failed;
        });
    } catch (...) {
        out.undo();
        throw;
    }
    out.flush();
    if (out.failed) {
        out.undo();
        return ExportOutcome::Failed;
    }
    out.target.close();
    return ExportOutcome::Written;
}

ExportOutcome AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage)
{
    return AppendCsvLines(
        fileName,
        [&](const std::function<bool(const ExportRegel &)> &take) {
            for (const ExportRegel &row : rows)
                if (!take(row))
                    return;
        },
        songsPage);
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
    {
        const ExportBusy busy;
        outcome = AppendCsvLines(
            fileName, [&](const std::function<bool(const ExportRegel &)> &take) { ForEachSelectedRow(*window, take); },
            page == ExportPage::Songs);
    }
    if (outcome == ExportOutcome::Busy)
        platform::MsgBox(FileInUseText(fileName));
    else if (outcome != ExportOutcome::Written)
        platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
    return outcome == ExportOutcome::Written;
}
