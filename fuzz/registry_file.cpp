// The settings store reading a file of any bytes, then writing over it.

#include "fuzz/fuzz_support.h"
#include "platform/registry/registry_store.h"

#include <cstdlib>

using namespace platform::registry;

namespace {

// Reads every key below path, as the programs' settings readers do.
void readTree(const Store &store, const QString &path, int depth, int &budget)
{
    if (depth > 8 || --budget < 0)
        return;
    store.keyExists(Root::LocalMachine, path);
    for (const Value &v : store.values(Root::LocalMachine, path))
        store.queryValue(Root::LocalMachine, path, v.name);
    for (const QString &sub : store.subkeys(Root::LocalMachine, path))
        readTree(store, path.isEmpty() ? sub : path + QLatin1Char('\\') + sub, depth + 1, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzsupport::init();
    Store store(fuzzsupport::freshFolder());
    fuzzsupport::writeFile(store.fileOf(Root::LocalMachine), data, size);

    int budget = 200;
    readTree(store, QString(), 0, budget);
    store.queryValue(Root::LocalMachine, QStringLiteral("Software\\Quarn\\klanto"), QStringLiteral("LastFile"));

    // A write over whatever was there must read back.
    const QString key = QStringLiteral("Software\\Quarn\\klanto");
    if (store.createKey(Root::LocalMachine, key)
        && store.setValue(Root::LocalMachine, key, textValue(QStringLiteral("LastFile"), QStringLiteral("A.klt")))) {
        const auto back = store.queryValue(Root::LocalMachine, key, QStringLiteral("LastFile"));
        if (!back || back->data != "A.klt")
            std::abort();
    }
    return 0;
}
