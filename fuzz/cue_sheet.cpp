// A disc image's table of contents as the disc entry window takes it: the
// first byte chooses the kind (cue sheet, cdrdao table, Nero image), the
// rest is the file; a cue sheet or table finds its data file "disc.bin"
// beside it. The table then goes through its text form, the disc id, the
// query and the track rows.

#include "cd_lookup/grid_rules.h"
#include "fuzz/fuzz_support.h"
#include "platform/cddb/toc.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "cue_sheet: %s\n", what);
    std::abort();
}

// Once: the image's data, five minutes of audio sectors (a sparse file).
const QString &imageFolder()
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/cue-images");
        QDir().mkpath(path);
        QFile bin(path + QStringLiteral("/disc.bin"));
        if (bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
            bin.resize(qint64(2352) * 75 * 300);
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
    const cddb::Toc toc = cddb::readTocInProcess(path);
    QFile::remove(path);

    const QString text = cddb::tocText(toc);
    const cddb::Toc parsed = cddb::parseTocText(text);
    if (parsed != toc)
        fail("the table's text form reads back otherwise");
    if (!toc.isEmpty()) {
        if (toc.size() < 2 || cddb::trackCount(toc) > cddb::kMaxTracks)
            fail("a table without lead-out or with too many tracks");
        for (qsizetype i = 1; i < toc.size(); ++i)
            if (toc.at(i) <= toc.at(i - 1) && i + 1 == toc.size())
                fail("a lead-out not after the last track");
    }
    cdlookup::FirstOffsetTooLarge(text);
    cddb::discIdText(parsed);
    cddb::queryCommand(parsed);
    if (cdlookup::RowsFor(parsed, nullptr).size() != cddb::trackCount(parsed))
        fail("track rows unlike the tracks");
    return 0;
}
