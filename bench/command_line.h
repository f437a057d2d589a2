#pragma once
// The command line of a bench program, read before it does anything: --help
// (or -h) prints the usage and ends it with 0; an option it does not know, an
// option without its value or an operand it cannot take prints the usage on
// stderr and ends it with 2. Either way nothing is written but the usage.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace bench {

struct CommandLine {
    QStringList operands;           // the arguments that are no option, in order
    QHash<QString, QString> values; // the options given, each with its value
    std::optional<int> exitCode;    // set: the program ends with it at once
};

// valueOptions: the options the program knows, each taking the argument after
// it as its value. "--" ends the options: what follows are operands. The
// usage goes to stdout or stderr here; the caller only returns exitCode.
CommandLine ReadCommandLine(const QStringList &arguments, const char *usage, const QStringList &valueOptions = {});
// The arguments after the program's name, as the locale writes them.
QStringList ArgumentsOf(int argc, char **argv);

// The usage on stderr; returns 2, the exit code of a wrong call.
int Refuse(const char *usage);

// A whole decimal number of at least `least` and at most `most`, or nullopt.
std::optional<int> NumberOperand(const QString &text, int least, int most = 1 << 30);

} // namespace bench
