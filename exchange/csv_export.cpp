#include "exchange/csv_export.h"

#include "exchange/csv_dialect.h"
#include "exchange/export_busy.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

namespace {

// Big enough that writes are few, small beside any catalogue's file.
constexpr qsizetype kBufferBytes = 1 << 20;

struct Appender {
    QFile file;
    qint64 size = 0;
    bool made = false;
    QByteArray buffer;
    bool failed = false;

    explicit Appender(const QString &fileName) : file(fileName) {}

    void put(const QByteArray &bytes)
    {
        buffer += bytes;
        if (buffer.size() >= kBufferBytes)
            flush();
    }
    void flush()
    {
        if (!failed && file.write(buffer) != buffer.size())
            failed = true;
        buffer.clear();
    }
    // Leaves the file as it was before the export began.
    void undo()
    {
        file.close();
        if (made)
            QFile::remove(file.fileName());
        else
            QFile::resize(file.fileName(), size);
    }
};

} // namespace

bool AppendCsvLines(const QString &fileName, const CsvRowSource &source, bool songsPage)
{
    Appender out(fileName);
    out.made = !QFile::exists(fileName);
    if (!out.file.open(QIODevice::ReadWrite))
        return false;
    out.size = out.file.size();
    out.buffer.reserve(kBufferBytes + 4096);
    if (out.size == 0) {
        out.buffer += kUtf8Bom;
    } else {
        char last = 0;
        if (!out.file.seek(out.size - 1) || !out.file.getChar(&last)) {
            out.undo();
            return false;
        }
        if (last != '\n')
            out.buffer += "\r\n";
    }
    if (!out.file.seek(out.size)) {
        out.undo();
        return false;
    }
    const ExchangeForms forms;
    try {
        source([&](const ExportRegel &row) {
            out.put(CsvLine(forms.fields(row), songsPage).toUtf8() + "\r\n");
            return !out.failed;
        });
    } catch (...) {
        out.undo();
        throw;
    }
    out.flush();
    const bool written = !out.failed && out.file.flush() && out.file.error() == QFile::NoError;
    if (!written) {
        out.undo();
        return false;
    }
    out.file.close();
    return out.file.error() == QFile::NoError;
}

bool AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage)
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
    bool written = false;
    {
        const ExportBusy busy;
        written = AppendCsvLines(
            fileName, [&](const std::function<bool(const ExportRegel &)> &take) { ForEachSelectedRow(*window, take); },
            page == ExportPage::Songs);
    }
    if (!written)
        platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
    return written;
}
