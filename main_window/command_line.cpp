#include "main_window/command_line.h"

QString JoinedCommandLine(const QStringList &arguments) { return arguments.join(QLatin1Char(' ')); }

std::optional<QString> RepairTarget(const QString &commandLine)
{
    static const QString prefix = QStringLiteral("repair:");
    if (!commandLine.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    QString name = commandLine.mid(prefix.size()).trimmed();
    if (name.startsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2).trimmed();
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
        name = name.mid(1).trimmed();
        if (name.indexOf(QLatin1Char('"')) == name.size() - 1)
            return {name.chopped(1).trimmed(), false};
    }
    return {name, true};
}
