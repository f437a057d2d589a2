// The disc-lookup protocol's reading of a server's reply body of any bytes:
// the first byte chooses the reply (query, read or submit), the rest is the
// body as it came over the network.

#include "fuzz/fuzz_support.h"
#include "platform/cddb/client.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "cddb_reply: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzzsupport::init();
    const QString body = cddb::decodeText(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    switch (data[0] % 3) {
    case 0: {
        const cddb::QueryResult r = cddb::parseQueryReply(body);
        if (r.matches.size() > 100)
            fail("more matches than the list keeps");
        if ((r.status == cddb::QueryStatus::Exact || r.status == cddb::QueryStatus::Multiple
             || r.status == cddb::QueryStatus::Inexact)
            && r.matches.isEmpty())
            fail("a match without an entry");
        break;
    }
    case 1: {
        const cddb::ReadResult r = cddb::parseReadReply(body);
        if (r.ok) {
            const cddb::DiscRecord &d = r.record;
            if (d.trackTitles.size() != d.trackArtists.size() || d.trackTitles.size() != d.extt.size())
                fail("track lists of different lengths");
            if (d.trackTitles.size() > cddb::kMaxTracks)
                fail("more tracks than a disc holds");
        }
        break;
    }
    default:
        cddb::parseSubmitReply(body);
        break;
    }
    return 0;
}
