#include "exchange/export_selection.h"

#include "exchange/catalogue_export.h"
#include "exchange/csv_export.h"
#include "exchange/workbook_export.h"
#include "main_window/frm_klanto.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <utility>

#include "platform/ui/file_dialog.h"

#include <QDir>

QString LastExportFile;

namespace {

ExportFileChooser &chooser()
{
    static ExportFileChooser c;
    return c;
}

// The run in progress: its depth, the file remembered when it began, and
// whether it added to that file.
int runDepth = 0;
QString runStartFile;
QString runAddedTo;

void tellAddedTo(const QString &file)
{
    platform::MsgBox(GetTaalTekst({2150}) + QLatin1Char(' ') + QDir::toNativeSeparators(file), platform::vbInformation);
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
    return platform::GetSaveFileName(MainWindow(), QStringLiteral("Export"), QDir::currentPath(),
                                     filters.join(QStringLiteral(";;")), QFileDialog::DontConfirmOverwrite);
}

} // namespace

void SetExportFileChooser(ExportFileChooser c) { chooser() = std::move(c); }

QString ExportExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toUpper();
}

ExportRun::ExportRun()
{
    if (runDepth++ == 0) {
        runStartFile = LastExportFile;
        runAddedTo.clear();
    }
}

ExportRun::~ExportRun()
{
    if (--runDepth == 0 && !runAddedTo.isEmpty())
        platform::guarded([] { tellAddedTo(std::exchange(runAddedTo, QString())); }, QStringLiteral("ExportRun"));
}

void ExportSelection(int keepName)
{
    const bool remembered = keepName != 0 && !LastExportFile.isEmpty();
    if (!remembered)
        LastExportFile = askForFile();
    if (LastExportFile.isEmpty())
        return;
    const QString file = LastExportFile;
    const QString extension = ExportExtension(file);
    bool written = false;
    if (extension == QLatin1String("CSV"))
        written = ExportCsv(file);
    else if (extension == QLatin1String("XLSX"))
        written = ExportXls(file);
    else if (extension == QLatin1String("XLS") || extension == QLatin1String("ODS"))
        // Only the xlsx form can be written: never a file whose content
        // belies its name.
        platform::MsgBox(GetTaalTekst({831}));
    else if (extension == QLatin1String("MDB") || extension == QLatin1String("KLT"))
        written = ExportMdb(file);
    else
        platform::MsgBox(GetTaalTekst({106}));
    // Kept, a name that failed would fail every later export without a dialog.
    if (!written) {
        LastExportFile.clear();
        return;
    }
    if (!remembered)
        return;
    if (runDepth == 0)
        tellAddedTo(file);
    else if (file == runStartFile)
        runAddedTo = file; // not a file chosen during the run
}
