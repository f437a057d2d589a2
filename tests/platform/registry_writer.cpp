// Writes many settings values at once; the concurrency test runs several.
// "registry_writer TAG COUNT" writes them one by one. With a third argument
// "held" or "writing" it writes them in one batch, says "ready" and waits to
// be killed: with the values held back, or inside the batch's final write.
#include "platform/registry/registry_store.h"
#include "shared/regkeys.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

[[noreturn]] void readyAndWait()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString tag = args.at(1);
    const int count = args.at(2).toInt();
    const QString mode = args.value(3);
    if (mode == QLatin1String("writing"))
        platform::registry::Store::setWritePause([](const QString &) { readyAndWait(); });
    {
        std::optional<RegBatch> batch;
        if (!mode.isEmpty())
            batch.emplace();
        for (int i = 0; i < count; ++i) {
            if (!SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\race\\") + tag,
                             QStringLiteral("V%1").arg(i), QStringLiteral("%1-%2").arg(tag).arg(i)))
                return 1;
        }
        if (mode == QLatin1String("held"))
            readyAndWait();
    }
    return 0;
}
