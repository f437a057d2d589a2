// A catalogue file made of any bytes.

#include "fuzz/catalogue_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    const QString path = fuzzsupport::freshFolder() + QStringLiteral("/A.klt");
    fuzzsupport::writeFile(path, data, size);
    fuzzsupport::probeCatalogue(path);
    return 0;
}
