// A disc image's table of contents as the disc entry window reads it: the
// first byte chooses the kind (cue sheet, cdrdao table, Nero image), the
// rest is the file; a cue sheet or table finds its data file "disc.bin"
// beside it. The image is read by the reader program in a child (libcdio's
// own faults end there as no table); the table this process accepts then
// goes through its text form, the disc id, the query and the track rows.
// The decoding of output no reader wrote is toc_output.

#include "fuzz/fuzz_support.h"
#include "fuzz/toc_checks.h"
#include "platform/cddb/toc.h"

#include <QDir>
#include <QFile>

namespace {

// Once: the image's data, five minutes of audio sectors (a sparse file), and
// proof that the reader program reads a sound cue sheet beside it.
const QString &imageFolder()
{
    static const QString folder = [] {
        fuzzsupport::requireReaderProgram(QStringLiteral("platorix-toc-reader"));
        const QString path = QDir::tempPath() + QStringLiteral("/cue-images");
        QDir().mkpath(path);
        QFile bin(path + QStringLiteral("/disc.bin"));
        if (bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
            bin.resize(qint64(2352) * 75 * 300);
        const QByteArray sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        // libcdio takes the data file's name from the sheet's.
        const QString cue = path + QStringLiteral("/disc.cue");
        fuzzsupport::writeFile(cue, reinterpret_cast<const uint8_t *>(sheet.constData()), size_t(sheet.size()));
        if (cddb::trackCount(cddb::readToc(cue)) != 1)
            fuzztoc::fail("cue_sheet", "the reader program does not read a sound cue sheet");
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::init();
    static const char *const kinds[] = {".cue", ".toc", ".nrg"};
    const QString path = imageFolder() + QStringLiteral("/disc") + QLatin1String(kinds[data[0] % 3]);
    fuzzsupport::writeFile(path, data + 1, size - 1);
    const cddb::Toc toc = cddb::readToc(path);
    QFile::remove(path);
    fuzztoc::checkToc("cue_sheet", toc);
    return 0;
}
