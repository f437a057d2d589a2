#include "exchange/csv_export.h"

#include "exchange/csv_dialect.h"
#include "exchange/selection.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDir>
#include <QFile>

bool AppendCsvLines(const QString &fileName, const QList<ExportRegel> &rows, bool songsPage)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray out;
    const qint64 size = file.size();
    if (size == 0) {
        out += kUtf8Bom;
    } else {
        char last = 0;
        if (!file.seek(size - 1) || !file.getChar(&last))
            return false;
        if (last != '\n')
            out += "\r\n";
    }
    for (const ExportRegel &row : rows)
        out += CsvLine(ExchangeFields(row), songsPage).toUtf8() + "\r\n";
    if (!file.seek(size))
        return false;
    const bool written = file.write(out) == out.size() && file.flush();
    file.close();
    return written && file.error() == QFile::NoError;
}

void ExportCsv(const QString &fileName)
{
    const FRMKlanto *window = MainWindow();
    if (!window)
        return;
    const ExportPage page = CurrentExportPage(*window);
    if (page == ExportPage::Other)
        return;
    const QList<ExportRegel> rows = GatherSelection(*window);
    if (!AppendCsvLines(fileName, rows, page == ExportPage::Songs))
        platform::MsgBox(GetTaalTekst({833}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
}
