// A disc image's table of contents as the disc entry window reads it: the
// first byte chooses the kind (cue sheet, cdrdao table, Nero image, or the
// WAVE file a fixed sheet names), the rest is the file; a sheet or table
// finds its data file "disc.bin" beside it. Cue sheets and WAVE headers are
// read in this process; the other images by the reader program in a child
// (libcdio's own faults end there as no table). The table this process
// accepts then goes through its text form, the disc id, the query and the
// track rows. The decoding of output no reader wrote is toc_output.

#include "fuzz/fuzz_support.h"
#include "fuzz/toc_checks.h"
#include "platform/cddb/toc.h"

#include <QDir>
#include <QFile>

namespace {

// Once: the image's data, five minutes of audio sectors (a sparse file), the
// sheet that names "disc.wav", and proof that a sound cue sheet and a sound
// cdrdao table beside them are read.
const QString &imageFolder()
{
    static const QString folder = [] {
        fuzzsupport::requireReaderProgram(QStringLiteral("platorix-toc-reader"));
        const QString path = QDir::tempPath() + QStringLiteral("/cue-images");
        QDir().mkpath(path);
        QFile bin(path + QStringLiteral("/disc.bin"));
        if (bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
            bin.resize(qint64(2352) * 75 * 300);
        // Closed before it is read: a file this process still has open is not opened again.
        bin.close();
        const QByteArray sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        const QString cue = path + QStringLiteral("/disc.cue");
        fuzzsupport::writeFile(cue, reinterpret_cast<const uint8_t *>(sheet.constData()), size_t(sheet.size()));
        if (cddb::trackCount(cddb::readToc(cue)) != 1)
            fuzztoc::fail("cue_sheet", "a sound cue sheet is not read");
        // libcdio finds a table's data file from the current folder.
        const QByteArray table = "CD_DA\nTRACK AUDIO\nFILE \"" + QFile::encodeName(path) + "/disc.bin\" 0 01:00:00\n";
        const QString toc = path + QStringLiteral("/disc.toc");
        fuzzsupport::writeFile(toc, reinterpret_cast<const uint8_t *>(table.constData()), size_t(table.size()));
        if (cddb::trackCount(cddb::readToc(toc)) != 1)
            fuzztoc::fail("cue_sheet", "the reader program does not read a sound cdrdao table");
        const QByteArray waveSheet = "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        fuzzsupport::writeFile(path + QStringLiteral("/wave.cue"), reinterpret_cast<const uint8_t *>(waveSheet.constData()),
                               size_t(waveSheet.size()));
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
    static const char *const kinds[] = {".cue", ".toc", ".nrg", ".wav"};
    const int kind = data[0] % 4;
    const QString path = imageFolder() + QStringLiteral("/disc") + QLatin1String(kinds[kind]);
    fuzzsupport::writeFile(path, data + 1, size - 1);
    const cddb::Toc toc = cddb::readToc(kind == 3 ? imageFolder() + QStringLiteral("/wave.cue") : path);
    QFile::remove(path);
    fuzztoc::checkToc("cue_sheet", toc);
    return 0;
}
