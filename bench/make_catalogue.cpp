// Writes benchmark catalogues.
//   make_catalogue [--seed N] FOLDER                  small.klt, large.klt and huge.klt
//   make_catalogue [--seed N] FILE CARRIERS SONGS     one catalogue of that size
//   make_catalogue --help                             this usage; writes nothing
// A name that is taken is never written over: the call is refused on stderr
// with exit code 1 before anything is written. FOLDER is made when the folder
// it goes in is there. Exit 0 when made, 1 when not, 2 on a wrong call.
#include "bench/catalogue_maker.h"
#include "bench/command_line.h"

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
int usage() { return bench::Refuse(kUsage); }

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
    const bench::CommandLine line =
        bench::ReadCommandLine(bench::ArgumentsOf(argc, argv), kUsage, {QStringLiteral("--seed")});
    if (line.exitCode)
        return *line.exitCode;
    QCoreApplication app(argc, argv);
    const QStringList &args = line.operands;
    quint64 seed = 1;
    if (line.values.contains(QStringLiteral("--seed"))) {
        bool ok = false;
        seed = line.values.value(QStringLiteral("--seed")).toULongLong(&ok);
        if (!ok)
            return usage();
    }
    if (args.size() != 1 && args.size() != 3)
        return usage();
    // The language file built beside the program.
    qputenv("MDB", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const QString here = QDir::currentPath();
    OpenTaalFile();
    QDir::setCurrent(here);
    try {
        if (args.size() == 1) {
            // The whole set is refused before any of it is written.
            const QString refused = bench::ReadyCatalogueFolder(args.first());
            if (!refused.isEmpty()) {
                std::fprintf(stderr, "make_catalogue: %s\n", qPrintable(refused));
                return 1;
            }
            const QDir folder(QDir().absoluteFilePath(args.first()));
            for (const bench::SetMember &member : bench::kDefaultSet)
                make(folder.absoluteFilePath(QLatin1String(member.file)), member.size, seed);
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
