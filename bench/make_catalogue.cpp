// Writes benchmark catalogues.
//   make_catalogue [--seed N] FOLDER                  small.klt, large.klt and huge.klt
//   make_catalogue [--seed N] FILE CARRIERS SONGS     one catalogue of that size
//   make_catalogue --help                             this usage; writes nothing
#include "bench/catalogue_maker.h"

#include "platform/db/dao.h"
#include "shared/taal_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <exception>

namespace {

const char kUsage[] = "usage: make_catalogue [--seed N] FOLDER             small.klt, large.klt and huge.klt\n"
                      "       make_catalogue [--seed N] FILE CARRIERS SONGS one catalogue of that size\n"
                      "       make_catalogue --help                        this text\n";

// A wrong call writes nothing and says how to call.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

void make(const QString &path, bench::CatalogueSize size, quint64 seed)
{
    QElapsedTimer timer;
    timer.start();
    const bench::MadeCatalogue made = bench::MakeCatalogue(path, size, seed);
    std::printf("%s: %d carriers, %d songs, %d performers (%.1f s)\n", qPrintable(QDir::toNativeSeparators(path)),
                made.carriers, made.songs, made.performers, timer.elapsed() / 1000.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    quint64 seed = 1;
    if (args.size() >= 2 && args.first() == QLatin1String("--seed")) {
        bool ok = false;
        seed = args.at(1).toULongLong(&ok);
        if (!ok)
            return usage();
        args = args.mid(2);
    }
    // An option not known is no folder or file name: "--hepl" would be made a folder.
    for (const QString &arg : std::as_const(args))
        if (arg.startsWith(QLatin1Char('-')))
            return usage();
    // The language file built beside the program.
    qputenv("MDB", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const QString here = QDir::currentPath();
    OpenTaalFile();
    QDir::setCurrent(here);
    try {
        if (args.size() == 1) {
            const QDir folder(args.first());
            if (!folder.exists() && !QDir().mkpath(folder.path()))
                return usage();
            make(folder.absoluteFilePath(QStringLiteral("small.klt")), bench::kSmall, seed);
            make(folder.absoluteFilePath(QStringLiteral("large.klt")), bench::kLarge, seed);
            make(folder.absoluteFilePath(QStringLiteral("huge.klt")), bench::kHuge, seed);
            return 0;
        }
        if (args.size() == 3) {
            bool ok1 = false, ok2 = false;
            const bench::CatalogueSize size{args.at(1).toInt(&ok1), args.at(2).toInt(&ok2)};
            if (!ok1 || !ok2)
                return usage();
            make(QDir().absoluteFilePath(args.first()), size, seed);
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_catalogue: %s\n", e.what());
        return 1;
    }
    return usage();
}
