// The xmcd record of any bytes as the lookup reads it, then written for a
// submission and read again: the tracks must survive, and no written line
// may exceed the protocol's length.

#include "fuzz/fuzz_support.h"
#include "platform/cddb/xmcd.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "xmcd_record: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const cddb::DiscRecord record
        = cddb::parseXmcd(cddb::decodeText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    const qsizetype tracks = record.trackTitles.size();
    if (tracks > cddb::kMaxTracks || record.trackArtists.size() != tracks || record.extt.size() != tracks)
        fail("track lists out of step");

    cddb::Toc toc;
    for (qsizetype i = 0; i <= tracks; ++i)
        toc << int(150 + i * 15000);
    const QByteArray written = cddb::writeXmcd(record, toc, QStringLiteral("fuzz 1.0"));
    for (const QByteArray &line : written.split('\n'))
        if (line.size() >= cddb::kMaxLineBytes)
            fail("a written line beyond the protocol's length");

    const cddb::DiscRecord again = cddb::parseXmcd(cddb::decodeText(written));
    if (again.trackTitles.size() != tracks)
        fail("a written record reads back with other tracks");
    // Carriage returns are not sent.
    const auto sent = [](QString s) { return s.remove(QLatin1Char('\r')); };
    if (again.extd != sent(record.extd) || again.year != sent(record.year))
        fail("a written record reads back otherwise");
    for (qsizetype i = 0; i < tracks; ++i)
        if (again.extt.at(i) != sent(record.extt.at(i)))
            fail("a written track's extra data reads back otherwise");
    return 0;
}
