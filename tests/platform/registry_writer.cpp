// Writes many settings values at once; the concurrency test runs several.
#include "shared/regkeys.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString tag = args.at(1);
    const int count = args.at(2).toInt();
    for (int i = 0; i < count; ++i) {
        if (!SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Quarn\\race\\") + tag,
                         QStringLiteral("V%1").arg(i), QStringLiteral("%1-%2").arg(tag).arg(i)))
            return 1;
    }
    return 0;
}
