// Holds a catalogue open (shared) until its standard input closes. Each line
// "add <serial>" adds a carrier with that serial number (type 0, place 0) and
// answers "added" once it is stored.
#include "platform/db/dao.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    try {
        dao::Database db = dao::Workspace::defaultWorkspace().openDatabase(QString::fromLocal8Bit(argv[1]));
        std::puts("ready");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("add ", 0) != 0)
                continue;
            dao::Recordset rs = db.openTable(QStringLiteral("CdInfo"));
            rs.addNew();
            rs.setValue(QStringLiteral("SerieNR"), QString::fromStdString(line.substr(4)));
            rs.setValue(QStringLiteral("Titel"), QStringLiteral("Saved while held"));
            rs.setValue(QStringLiteral("TypeNR"), 0);
            rs.setValue(QStringLiteral("PlaatsNR"), 0);
            rs.update();
            std::puts("added");
            std::fflush(stdout);
        }
        db.close();
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::puts("error");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
