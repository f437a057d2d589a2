#pragma once
// The alphabet trees: a root, under it the groups "?", "0-9" and "A" to "Z",
// under a group the names (performers or song titles) it was filled with.

#include <QString>
#include <QStringList>

inline constexpr const char *kRootTag = "~R~o~o~t~";

// The 28 group texts in tree order.
QStringList AlphabetGroups();

// The group a name belongs under, by the first character of the trimmed
// name: a digit "0-9"; a letter A to Z (either case) that letter; a letter
// with a mark the letter it is written on (É under "E"); anything else "?".
// Empty for a name that is blank.
QString AlphabetGroup(const QString &name);

// The keys of the tree's nodes: no name can take a group's key or the
// root's, and names that differ only in case or outer blanks share one.
QString RootKey();
QString GroupKey(const QString &group);
QString NameKey(const QString &name);
