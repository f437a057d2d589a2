#include "exchange/workbook_export.h"

#include "exchange/export_busy.h"
#include "exchange/selection.h"
#include "exchange/workbook.h"
#include "exchange/workbook_layout.h"
#include "main_window/frm_klanto.h"
#include "platform/steps/write_steps.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int rowLimit = kWorkbookRowLimit;

void tell(int text, const QString &fileName)
{
    platform::MsgBox(GetTaalTekst({text}) + QLatin1Char(' ') + QDir::toNativeSeparators(fileName));
}

QStringList headerTexts()
{
    QStringList header;
    for (int n : kExchangeHeader)
        header << GetTaalTekst({n});
    return header;
}

// Takes away the temporary files of earlier exports to this workbook that
// died before their rename: a living export holds a lock on its own.
void removeAbandoned(const QString &folder, const QString &prefix)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// Writes the sheet beside the target and renames it into place.
bool replaceWith(const QString &fileName, const SheetContent &sheet)
{
    const QFileInfo target(fileName);
    const QString prefix = QStringLiteral(".") + target.fileName() + QStringLiteral(".");
    removeAbandoned(target.absolutePath(), prefix);
    QTemporaryFile temp(target.absolutePath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!temp.open() || ::flock(temp.handle(), LOCK_EX) != 0)
        return false;
    const QString tempName = temp.fileName();
    platform::steps::reach("workbook: temporary file made");
    if (!WriteXlsx(tempName, sheet))
        return false;
    platform::steps::reach("workbook: temporary file written");
    const QFileDevice::Permissions permissions =
        target.exists() ? QFile::permissions(fileName)
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(tempName, permissions);
    // On disk before it takes the workbook's name: a power cut must leave the old workbook or the whole new one.
    if (::fsync(temp.handle()) != 0)
        return false;
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    platform::steps::reach("workbook: renamed");
    if (const int dir = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

void SetWorkbookRowLimit(int rows) { rowLimit = rows > 0 ? rows : kWorkbookRowLimit; }
int WorkbookRowLimit() { return rowLimit; }

bool ExportXls(const QString &fileName)
{
    const FRMKlanto *window = MainWindow();
    if (!window)
        return true;
    SheetContent sheet;
    if (QFileInfo::exists(fileName)) {
        int refusal = 0;
        {
            const ExportBusy busy;
            if (DetectWorkbookFormat(fileName) != WorkbookFormat::Xlsx)
                refusal = 830;
            else if (std::optional<SheetContent> read = ReadWorkbook(fileName); !read)
                refusal = 832;
            else if (!InExchangeLayout(*read))
                refusal = 830;
            else
                sheet = std::move(*read);
        }
        if (refusal) {
            tell(refusal, fileName);
            return false;
        }
    }
    AppendResult result;
    {
        // The rows go into the sheet as they are read; none are gathered.
        const ExportBusy busy;
        ExchangeRowAppender appender(sheet, headerTexts(), rowLimit);
        ForEachSelectedRow(*window, [&](const ExportRegel &r) { return appender.add(r); });
        result = appender.result();
    }
    if (result.full)
        platform::MsgBox(GetTaalTekst({113}));
    bool replaced = false;
    {
        const ExportBusy busy;
        replaced = replaceWith(fileName, sheet);
    }
    if (!replaced)
        tell(833, fileName);
    return replaced;
}
