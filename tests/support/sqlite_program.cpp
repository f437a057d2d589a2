// Plays another program that uses a database through plain SQLite, as the
// sqlite3 shell does (no lock of our engine's own):
//   sqlite_program <path> [sql ...]
// opens path, runs each argument, prints "ready" (or "error <text>"), then
// runs each line of stdin, answering "ok", the first column of the rows read
// joined by ",", or "error <text>"; it closes the database at the end of stdin.
#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

std::string run(sqlite3 *db, const std::string &sql)
{
    std::string rows;
    bool any = false;
    char *error = nullptr;
    const auto collect = [](void *out, int columns, char **values, char **) {
        auto *p = static_cast<std::pair<std::string *, bool *> *>(out);
        if (*p->second)
            *p->first += ',';
        *p->first += columns > 0 && values[0] ? values[0] : "";
        *p->second = true;
        return 0;
    };
    std::pair<std::string *, bool *> out{&rows, &any};
    if (sqlite3_exec(db, sql.c_str(), collect, &out, &error) != SQLITE_OK) {
        std::string text = "error ";
        text += error ? error : "?";
        sqlite3_free(error);
        return text;
    }
    return any ? rows : "ok";
}

void say(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        say(std::string("error ") + sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 2000);
    for (int i = 2; i < argc; ++i) {
        const std::string answer = run(db, argv[i]);
        if (answer.rfind("error", 0) == 0) {
            say(answer);
            sqlite3_close(db);
            return 1;
        }
    }
    say("ready");
    std::string line;
    while (std::getline(std::cin, line))
        say(run(db, line));
    sqlite3_close(db);
    return 0;
}
