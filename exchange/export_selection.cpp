#include "exchange/export_selection.h"

#include "exchange/catalogue_export.h"
#include "exchange/csv_export.h"
#include "exchange/workbook_export.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDir>
#include <QFileDialog>

QString LastExportFile;

namespace {

ExportFileChooser &chooser()
{
    static ExportFileChooser c;
    return c;
}

// "Description   (*.ext)": the description padded with blanks up to the pattern.
QString filterEntry(const char *description, const char *pattern)
{
    return QString::fromLatin1(description).leftJustified(20, QLatin1Char(' ')) + QStringLiteral("(%1)").arg(QLatin1String(pattern));
}

QString askForFile()
{
    if (chooser())
        return chooser()();
    const QStringList filters{filterEntry("Klanto", "*.klt"), filterEntry("Comma delimited", "*.csv"),
                              filterEntry("Excel werkmap", "*.xlsx"), filterEntry("Access bestanden", "*.mdb")};
    // Exports add to an existing file, so choosing one is no overwrite.
    return QFileDialog::getSaveFileName(MainWindow(), QStringLiteral("Export"), QDir::currentPath(),
                                        filters.join(QStringLiteral(";;")), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace

void SetExportFileChooser(ExportFileChooser c) { chooser() = std::move(c); }

QString ExportExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toUpper();
}

void ExportSelection(int keepName)
{
    if (keepName == 0 || LastExportFile.isEmpty())
        LastExportFile = askForFile();
    if (LastExportFile.isEmpty())
        return;
    const QString extension = ExportExtension(LastExportFile);
    if (extension == QLatin1String("CSV"))
        ExportCsv(LastExportFile);
    else if (extension == QLatin1String("XLSX"))
        ExportXls(LastExportFile);
    else if (extension == QLatin1String("XLS") || extension == QLatin1String("ODS"))
        // Only the xlsx form can be written: never a file whose content
        // belies its name.
        platform::MsgBox(GetTaalTekst({831}));
    else if (extension == QLatin1String("MDB") || extension == QLatin1String("KLT"))
        ExportMdb(LastExportFile);
    else
        platform::MsgBox(GetTaalTekst({106}));
}
