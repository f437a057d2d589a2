#include "main_window/command_line.h"

QString JoinedCommandLine(const QStringList &arguments) { return arguments.join(QLatin1Char(' ')); }

std::optional<QString> RepairTarget(const QString &commandLine)
{
    static const QString prefix = QStringLiteral("repair:");
    if (!commandLine.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    // The blanks after the prefix part it from the name; those at the name's end, or inside
    // its quotes, belong to the file's name, which is used as given.
    QString name = commandLine.mid(prefix.size());
    qsizetype start = 0;
    while (start < name.size() && name.at(start).isSpace())
        ++start;
    name = name.mid(start);
    if (name.startsWith(QLatin1Char('"'))) {
        // A quoted name ends at its closing quote: blanks after it are no part of it.
        QString quoted = name;
        while (quoted.size() > 1 && quoted.back().isSpace())
            quoted.chop(1);
        // A quote that is never closed takes no character of the name in its place: that
        // would name, and repair, another file. The name is then used as given.
        if (quoted.size() == 1 || quoted.endsWith(QLatin1Char('"')))
            name = quoted.mid(1, quoted.size() - 2);
    }
    return name;
}

CommandLineCatalogue CatalogueOnCommandLine(const QString &commandLine)
{
    QString name = commandLine;
    if (!name.contains(QLatin1Char('"')))
        return {name, false};
    name = name.trimmed();
    // Only a quote that opens the name may go; a character of the path
    // itself is never dropped in its place.
    if (name.startsWith(QLatin1Char('"'))) {
        // What stands between the quotes is the file's name, blanks at its ends included.
        name = name.mid(1);
        if (name.indexOf(QLatin1Char('"')) == name.size() - 1)
            return {name.chopped(1), false};
        name = name.trimmed();
    }
    return {name, true};
}
