// Holds a catalogue open (shared) until its standard input closes.
#include "platform/db/dao.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QString::fromLocal8Bit(argv[1]));
        std::puts("ready");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        db.close();
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
