#pragma once
// The program's command line: its arguments joined by single blanks, read
// either as a repair request or as the name of a catalogue to open.

#include <QString>
#include <QStringList>
#include <optional>

// The arguments after the program's own name, joined by single blanks.
QString JoinedCommandLine(const QStringList &arguments);

// A repair run is asked for by "repair:" in lower case at the very start;
// "Repair:" is a catalogue name like any other. The catalogue is the rest
// after the blanks that follow the prefix, as given (a blank at its end is
// part of the file's name); when it begins with a double quote that a
// closing quote answers, blanks after the closing quote and both quotes go,
// and what stood between them is the name (a quote never closed leaves the
// name as given). nullopt when the command line asks for no repair; an
// empty text when it asks for one without naming a catalogue.
std::optional<QString> RepairTarget(const QString &commandLine);

struct CommandLineCatalogue {
    QString name;          // empty when the command line names none usable
    bool badQuote = false; // a double quote stood where no quote may
};

// The catalogue named by a command line that is no repair run: a name in
// double quotes loses them (what stands between them is the name, as
// given); any other double quote makes the name unusable.
CommandLineCatalogue CatalogueOnCommandLine(const QString &commandLine);
