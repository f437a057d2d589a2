#pragma once
// What the disc entry window does with a table of contents, and what every
// table it gets must be: empty, or tracks in ascending order with a lead-out
// after them and no more tracks than the protocol allows.

#include "cd_lookup/grid_rules.h"
#include "platform/cddb/toc.h"

#include <cstdio>
#include <cstdlib>

namespace fuzztoc {

[[noreturn]] inline void fail(const char *target, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

inline void checkToc(const char *target, const cddb::Toc &toc)
{
    const QString text = cddb::tocText(toc);
    const cddb::Toc parsed = cddb::parseTocText(text);
    if (parsed != toc)
        fail(target, "the table's text form reads back otherwise");
    if (!toc.isEmpty()) {
        if (toc.size() < 2 || cddb::trackCount(toc) > cddb::kMaxTracks)
            fail(target, "a table without lead-out or with too many tracks");
        for (qsizetype i = 1; i < toc.size(); ++i)
            if (toc.at(i) <= toc.at(i - 1))
                fail(target, "offsets not in ascending order");
    }
    cdlookup::FirstOffsetTooLarge(text);
    cddb::discIdText(parsed);
    cddb::queryCommand(parsed);
    if (cdlookup::RowsFor(parsed, nullptr).size() != cddb::trackCount(parsed))
        fail(target, "track rows unlike the tracks");
}

} // namespace fuzztoc
