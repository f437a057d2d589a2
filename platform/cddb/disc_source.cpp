#include "platform/cddb/cue_sheet.h"
#include "platform/cddb/toc.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace cddb {

namespace {

bool isCueSheet(const QString &path) { return path.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive); }

// The image kinds the reader program reads besides cue sheets.
bool isImageName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("toc"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("nrg"), Qt::CaseInsensitive) == 0;
}

bool isBlockDevice(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISBLK(st.st_mode);
}

TocRead driveRead(const QString &device)
{
    TocRead r;
    r.toc = readTocInProcess(device);
    if (r.toc.isEmpty())
        r.problem = TocProblem::NoDisc;
    return r;
}

} // namespace

TocRead readDisc(const QString &source)
{
    if (isCueSheet(source))
        return readCueSheet(source);
    // A drive is a device, not a file: nothing crafted to read there.
    if (source.isEmpty() || isBlockDevice(source))
        return driveRead(source);
    const QFileInfo info(source);
    if (!info.exists() && !info.isSymLink() && !isImageName(source))
        return driveRead(source); // a drive's name that is not there
    const QString path = info.absoluteFilePath();
    if (const TocProblem p = fileProblem(platform::checkUserFile(path)); p != TocProblem::None)
        return TocRead{{}, p, path};
    TocRead r;
    r.toc = readTocInChild(path);
    if (r.toc.isEmpty()) {
        r.problem = TocProblem::Unreadable;
        r.file = path;
    }
    return r;
}

Toc readToc(const QString &source) { return readDisc(source).toc; }

} // namespace cddb
