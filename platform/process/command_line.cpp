/*
 * Parses a shell program's arguments in two passes. The first pass looks only for a help request
 * before any "--". If one is found, the usage goes to stdout with exit code 0. The second pass
 * sorts the rest into operands, flags and option values. An unknown option, or a value option with
 * nothing after it, prints the usage on stderr through Refuse and sets exit code 2.
 */
#include "platform/process/command_line.h"

#include <QFile>

#include <cstdio>

namespace platform {

int Refuse(const char *usage)
{
    std::fputs(usage, stderr);
    return 2;
}

QStringList ArgumentsOf(int argc, char **argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << QFile::decodeName(argv[i]);
    return out;
}

CommandLine ReadCommandLine(const QStringList &arguments, const char *usage, const QStringList &valueOptions,
                            const QStringList &flagOptions)
{
    CommandLine line;
    // A call that asks for the usage gets it, whatever else it holds.
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            line.exitCode = 0;
            return line;
        }
    }
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A lone "-" is shorter than two characters, so it is taken as an operand, not an option;
        // after "--" everything is.
        if (!options || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            line.operands << arg;
        } else if (arg == QLatin1String("--")) {
            options = false;
        } else if (flagOptions.contains(arg)) {
            line.flags << arg;
        } else if (valueOptions.contains(arg) && i + 1 < arguments.size()) {
            // The next argument is taken as the value whatever it looks like, so "-o -x" gives -o
            // the value "-x"; a repeated option keeps only its last value.
            line.values.insert(arg, arguments.at(++i));
        } else {
            // Taken for a name, "--hepl" would become a folder or a file.
            line.exitCode = Refuse(usage);
            return line;
        }
    }
    return line;
}

} // namespace platform
