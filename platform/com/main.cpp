// platorix-regsvr: registers or unregisters a component library file in the
// settings store, or shows what the file says about itself.
// Exit 0 when done, 1 when not (a name that is no file or cannot be read
// said on stderr in one line, unless -s), 2 on a wrong call.
#include "platform/com/registration.h"
#include "platform/process/command_line.h"
#include "platform/process/file_size_limit.h"
#include "platform/process/readable_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <cstdio>

namespace {

const char kUsage[] = "usage: platorix-regsvr [-u] [-s] LIBRARY\n"
                      "       platorix-regsvr --info LIBRARY\n"
                      "       platorix-regsvr --help\n"
                      "  -u      unregister instead of register\n"
                      "  -s      silent: report nothing, only the exit status\n"
                      "  --info  show the file's version and type library\n";

} // namespace

int main(int argc, char **argv)
{
    platform::takeFileSizeLimitAsFullDisk();
    QCoreApplication app(argc, argv);
    // regsvr32's own spellings of the options are taken too.
    QStringList args = app.arguments().mid(1);
    for (QString &a : args)
        if (a == QLatin1String("/u") || a == QLatin1String("/s"))
            a[0] = QLatin1Char('-');
    const platform::CommandLine line =
        platform::ReadCommandLine(args, kUsage, {}, {QStringLiteral("-u"), QStringLiteral("-s"), QStringLiteral("--info")});
    if (line.exitCode)
        return *line.exitCode;
    if (line.operands.size() != 1)
        return platform::Refuse(kUsage);
    const QString file = line.operands.first();
    const bool unregister = line.flags.contains(QStringLiteral("-u"));
    const bool silent = line.flags.contains(QStringLiteral("-s"));
    const bool info = line.flags.contains(QStringLiteral("--info"));

    const QByteArray name = QFile::encodeName(file);
    if (silent ? platform::whyUnreadable(name).has_value() : !platform::checkReadableFile("platorix-regsvr", name))
        return 1;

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
