#pragma once
// Settings that belong to a deployment rather than to a user: the web
// addresses, the author's name and the waits of the web routines. They are
// read from "Platorix.ini" beside the program; a file of the same name in
// the user's settings folder ($XDG_CONFIG_HOME/Quarn) overrides it key by key.
// Nothing here has a built-in address: a key found in neither file is empty.

#include <QString>
#include <QStringList>

namespace deployment {

inline constexpr char kFileName[] = "Platorix.ini";

// Keys, as "Section/Name".
inline constexpr char kVersionPage[] = "Web/VersionPage";
inline constexpr char kHomePage[] = "Web/HomePage";
inline constexpr char kDownloadProgram[] = "Web/DownloadProgram";
inline constexpr char kDownloadArchive[] = "Web/DownloadArchive";
inline constexpr char kSupportMail[] = "Web/SupportMail";
inline constexpr char kTestSites[] = "Web/TestSites";
inline constexpr char kDiscLookupName[] = "DiscLookup/ProviderName";
inline constexpr char kDiscLookupPage[] = "DiscLookup/ProviderPage";
inline constexpr char kAuthor[] = "About/Author";
inline constexpr char kVersionPageWait[] = "Timing/VersionPageWaitMs";
inline constexpr char kVersionRetryPause[] = "Timing/VersionRetryPauseMs";
inline constexpr char kProbeWait[] = "Timing/ProbeWaitMs";

// The shipped file: Platorix.ini in the program's folder unless set.
QString shippedFile();
// Points at another shipped file (tests, other layouts); empty restores the default.
void setShippedFile(const QString &path);
// The user's override file.
QString overrideFile();

// The value of "Section/Name": the override's when it has the key (even
// empty), else the shipped file's, else empty. Both files are read on every
// call, so a changed file counts at once.
QString setting(const QString &key);
// A whole number of milliseconds; fallback when missing or not a number >= 0.
int milliseconds(const QString &key, int fallback);
// The blank-separated words of a setting.
QStringList list(const QString &key);

} // namespace deployment
