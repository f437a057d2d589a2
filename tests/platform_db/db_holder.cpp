// Opens a database the way a second program would and keeps it open until told to stop:
//   db_holder <path> shared|readonly|exclusive
// Prints "ready" once open (or "error <number>"), then waits for a line on stdin.
#include "platform/db/dao.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(
            path, mode == "exclusive" ? dao::OpenMode::Exclusive
                  : mode == "readonly" ? dao::OpenMode::ReadOnly
                                       : dao::OpenMode::Shared);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        db.close();
    } catch (const dao::Error &e) {
        std::printf("error %d\n", e.number());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
