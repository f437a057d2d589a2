// The disc entry window's decoding of what the table-of-contents reader
// wrote, on any bytes: a reader that crashed, was cut off or wrote stray
// text leaves output no reader writes. Whatever is accepted must be a table
// the window's rules can take, written back to the very same bytes.

#include "fuzz/fuzz_support.h"
#include "fuzz/toc_checks.h"
#include "platform/cddb/toc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const cddb::Toc toc = cddb::tocFromReaderOutput(output);
    if (!toc.isEmpty() && cddb::tocText(toc).toLatin1() != output)
        fuzztoc::fail("toc_output", "a table accepted from output that is not its text form");
    fuzztoc::checkToc("toc_output", toc);
    return 0;
}
