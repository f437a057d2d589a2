#pragma once
// The command line of a program run from a shell (the helper and bench
// programs), read before it does anything: --help (or -h) prints the usage
// and ends it with 0; an option it does not know or an option without its
// value prints the usage on stderr and ends it with 2. Either way nothing is
// written but the usage.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct CommandLine {
    QStringList operands;           // the arguments that are no option, in order
    QHash<QString, QString> values; // the options given, each with its value
    QStringList flags;              // the options given that take no value
    std::optional<int> exitCode;    // set: the program ends with it at once
};

// valueOptions: the options the program knows that take the argument after
// them as their value; flagOptions: those that take none. "--" ends the
// options: what follows are operands. The usage goes to stdout or stderr
// here; the caller only returns exitCode.
CommandLine ReadCommandLine(const QStringList &arguments, const char *usage, const QStringList &valueOptions = {},
                            const QStringList &flagOptions = {});
// The arguments after the program's name, as the locale writes them.
QStringList ArgumentsOf(int argc, char **argv);

// The usage on stderr; returns 2, the exit code of a wrong call.
int Refuse(const char *usage);

} // namespace platform
