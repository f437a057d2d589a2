// Plays the second program in the sharing and crash tests:
//   db_holder <path> shared|readonly|exclusive   opens the database and keeps it open until a
//                                                line arrives on stdin
//   db_holder <path> insert                      adds rows to table Log (N = 0, 1, 2, ...), one
//                                                write each, until killed
//   db_holder <path> compact                     compacts the file in place, again and again,
//                                                until killed
//   db_holder <path> reopen                      opens and closes the database shared, again
//                                                and again, until killed
//   db_holder <path> sql                         another SQLite program: runs each line of stdin
//                                                as SQL on a connection of its own and answers
//                                                "ok" and the values read, or "error <code>",
//                                                until a line "stop"
// Prints "ready" once under way, or "error <number>".
#include "platform/db/dao.h"

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    auto ready = [] {
        std::printf("ready\n");
        std::fflush(stdout);
    };
    if (mode == "sql") {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return 1;
        sqlite3_busy_timeout(db, 2000);
        ready();
        std::string line;
        while (std::getline(std::cin, line) && line != "stop") {
            std::string values;
            auto collect = [](void *out, int n, char **row, char **) {
                for (int i = 0; i < n; ++i)
                    *static_cast<std::string *>(out) += std::string(" ") + (row[i] ? row[i] : "NULL");
                return 0;
            };
            const int rc = sqlite3_exec(db, line.c_str(), collect, &values, nullptr);
            if (rc == SQLITE_OK)
                std::printf("ok%s\n", values.c_str());
            else
                std::printf("error %d\n", rc);
            std::fflush(stdout);
        }
        sqlite3_close(db);
        return 0;
    }
    try {
        dao::Workspace &ws = dao::Workspace::defaultWorkspace();
        if (mode == "compact") {
            ready();
            for (;;)
                ws.compactAndReplace(path, path + QStringLiteral(".~$~"));
        }
        if (mode == "reopen") {
            ready();
            for (;;)
                ws.openDatabase(path).close();
        }
        if (mode == "insert") {
            dao::Database db = ws.openDatabase(path);
            dao::Recordset rs = db.openTable(QStringLiteral("Log"));
            ready();
            for (int n = 0;; ++n) {
                rs.addNew();
                rs.setValue(0, n);
                rs.setValue(1, QString(200, QChar(u'a' + n % 26)));
                rs.update();
            }
        }
        dao::Database db = ws.openDatabase(path, mode == "exclusive" ? dao::OpenMode::Exclusive
                                                 : mode == "readonly" ? dao::OpenMode::ReadOnly
                                                                      : dao::OpenMode::Shared);
        ready();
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
