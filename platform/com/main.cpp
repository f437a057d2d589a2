// platorix-regsvr: registers or unregisters a component library file in the
// settings store, or shows what the file says about itself.
#include "platform/com/registration.h"
#include "platform/process/file_size_limit.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringList>
#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: platorix-regsvr [-u] [-s] LIBRARY\n"
                         "       platorix-regsvr --info LIBRARY\n"
                         "  -u  unregister instead of register\n"
                         "  -s  silent: report nothing, only the exit status\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    QCoreApplication app(argc, argv);
    bool unregister = false;
    bool silent = false;
    bool info = false;
    QString file;
    const QStringList args = app.arguments().mid(1);
    for (const QString &a : args) {
        if (a == QLatin1String("-u") || a == QLatin1String("/u"))
            unregister = true;
        else if (a == QLatin1String("-s") || a == QLatin1String("/s"))
            silent = true;
        else if (a == QLatin1String("--info"))
            info = true;
        else if (a.startsWith(QLatin1Char('-')) || !file.isEmpty())
            return usage();
        else
            file = a;
    }
    if (file.isEmpty())
        return usage();

    using namespace platform::com;
    QString error;
    if (info) {
        const auto version = loadVersionInfo(file, &error);
        const auto lib = version ? loadTypeLibrary(file, 1, &error) : std::nullopt;
        if (!lib) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("FileVersion %s, ProductVersion %s%s\n", qPrintable(version->fileVersion),
                    qPrintable(version->productVersion), version->oleSelfRegister ? ", self-registering" : "");
        std::printf("%s\n", QJsonDocument(lib->toJson()).toJson(QJsonDocument::Indented).constData());
        return 0;
    }
    const HRESULT hr = runRegistrationEntry(file, unregister, &error);
    if (FAILED(hr)) {
        if (!silent)
            std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? describe(hr) : error));
        return 1;
    }
    if (!silent)
        std::printf("%s %s\n", unregister ? "Unregistered" : "Registered", qPrintable(file));
    return 0;
}
