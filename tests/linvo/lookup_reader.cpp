// Stands in for the main program: opens the language file read-only the way
// it does, keeps it open, and answers each number read from stdin with the
// text GetTaalTekst gives for it.

#include "shared/taal.h"
#include "shared/taal_file.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    OpenTaalFile();
    TaalNr = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    QTextStream in(stdin);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    QString line;
    while (in.readLineInto(&line)) {
        bool ok = false;
        const int number = line.trimmed().toInt(&ok);
        if (!ok)
            break;
        out << "[" << GetTaalTekst({number}) << "]" << Qt::endl;
    }
    return 0;
}
