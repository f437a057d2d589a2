#pragma once
// The disc lookup's settings under the program's settings key, subkey
// "CDDB": server, port, paths, client name and version, e-mail address,
// submit mode, time limit and the proxy.
//
// The proxy password lives for the session only. When the user asks to keep
// it, it is written scrambled with a random key that is itself a setting
// (made on first use): not readable at a glance in the settings file, but
// no protection against anyone who can read that file.

#include "platform/cddb/client.h"

namespace cdlookup {

inline constexpr const char *kLookupKey = "Software\\Quarn\\klanto\\CDDB";

cddb::Settings LoadLookupSettings();
// Writes every value; the password only when keepPassword, else any kept
// password is removed. The session password is set either way.
void SaveLookupSettings(const cddb::Settings &settings, bool keepPassword);
// Whether a password is kept between runs.
bool PasswordKept();
// Forgets the session's password (a new run starts without it).
void ForgetSessionPassword();
// Tells the settings store which values hold secrets, so that a damaged
// settings file is never kept aside with them; before any setting is written.
void MarkSecretSettings();

// The scrambling, apart from the settings.
QString ScramblePassword(const QString &password, const QByteArray &key);
QString UnscramblePassword(const QString &scrambled, const QByteArray &key);

} // namespace cdlookup
