/*
 * Reads and writes the disc lookup's settings as values under kLookupKey in HKEY_LOCAL_MACHINE.
 * Stored text is trimmed, and an empty or unparsable value falls back to the cddb::Settings
 * default. The proxy password goes first through a function-local static that lasts for the
 * process: LoadLookupSettings prefers it and reads the scrambled stored value only when
 * KeepPassword is "1". SaveLookupSettings creates the scrambling key on demand and deletes it
 * together with the password when nothing is kept.
 */
#include "cd_lookup/lookup_settings.h"

#include "platform/registry/registry_store.h"
#include "shared/regkeys.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace cdlookup {

namespace {

// Unset until a save or after ForgetSessionPassword; a set but empty value still outranks a kept
// password.
std::optional<QString> &sessionPassword()
{
    static std::optional<QString> password;
    return password;
}

QString key() { return QString::fromLatin1(kLookupKey); }

QString get(const char *name)
{
    return GetRegValue(HKEY_LOCAL_MACHINE, key(), QString::fromLatin1(name)).trimmed();
}

void set(const char *name, const QString &value)
{
    SetRegValue(HKEY_LOCAL_MACHINE, key(), QString::fromLatin1(name), value);
}

QString textOr(const char *name, const QString &fallback)
{
    const QString v = get(name);
    return v.isEmpty() ? fallback : v;
}

int numberOr(const char *name, int fallback)
{
    bool ok = false;
    const int n = get(name).toInt(&ok);
    return ok ? n : fallback;
}

QByteArray scrambleKey(bool make)
{
    // A read (make false) never creates a key. With make, a stored key shorter than 16 bytes is
    // replaced by 32 fresh random bytes and written back as hex.
    QByteArray k = QByteArray::fromHex(get("PasswordKey").toLatin1());
    if (k.size() >= 16 || !make)
        return k;
    k.resize(32);
    for (char &c : k)
        c = char(QRandomGenerator::system()->generate() & 0xff);
    set("PasswordKey", QString::fromLatin1(k.toHex()));
    return k;
}

} // namespace

QString ScramblePassword(const QString &password, const QByteArray &k)
{
    QByteArray bytes = password.toUtf8();
    if (k.isEmpty())
        return {};
    // Byte i is XORed with key byte i mod key size: with a 32-byte key, byte 32 reuses key byte 0.
    // Running the same loop again undoes it.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ k.at(i % k.size()));
    return QString::fromLatin1(bytes.toBase64());
}

QString UnscramblePassword(const QString &scrambled, const QByteArray &k)
{
    QByteArray bytes = QByteArray::fromBase64(scrambled.toLatin1());
    // With no key stored, the result is an empty password rather than the decoded bytes.
    if (k.isEmpty())
        return {};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ k.at(i % k.size()));
    return QString::fromUtf8(bytes);
}

bool PasswordKept() { return get("KeepPassword") == QLatin1String("1"); }

cddb::Settings LoadLookupSettings()
{
    cddb::Settings s;
    s.server = textOr("Server", s.server);
    s.port = numberOr("Port", s.port);
    s.path = textOr("Path", s.path);
    s.submitPath = textOr("SubmitPath", s.submitPath);
    s.clientName = textOr("ClientName", s.clientName);
    s.clientVersion = textOr("ClientVersion", QCoreApplication::applicationVersion().isEmpty()
                                                  ? s.clientVersion
                                                  : QCoreApplication::applicationVersion());
    s.email = get("Email");
    s.submitMode = textOr("SubmitMode", s.submitMode);
    // Clamped to 1 to 120 seconds: a stored 500 becomes 1000 and 300000 becomes 120000.
    s.timeoutMs = qBound(1000, numberOr("TimeoutMs", s.timeoutMs), 120000);
    s.proxyHost = get("ProxyHost");
    s.proxyPort = numberOr("ProxyPort", 0);
    s.proxyUser = get("ProxyUser");
    if (sessionPassword())
        s.proxyPassword = *sessionPassword();
    else if (PasswordKept())
        s.proxyPassword = UnscramblePassword(get("ProxyPassword"), scrambleKey(false));
    return s;
}

void SaveLookupSettings(const cddb::Settings &s, bool keepPassword)
{
    set("Server", s.server);
    set("Port", QString::number(s.port));
    set("Path", s.path);
    set("SubmitPath", s.submitPath);
    set("ClientName", s.clientName);
    set("ClientVersion", s.clientVersion);
    set("Email", s.email);
    set("SubmitMode", s.submitMode);
    set("TimeoutMs", QString::number(s.timeoutMs));
    set("ProxyHost", s.proxyHost);
    set("ProxyPort", QString::number(s.proxyPort));
    set("ProxyUser", s.proxyUser);
    sessionPassword() = s.proxyPassword;
    // An empty password is never kept: the else branch stores "0" and removes both the password
    // and its key.
    if (keepPassword && !s.proxyPassword.isEmpty()) {
        set("KeepPassword", QStringLiteral("1"));
        set("ProxyPassword", ScramblePassword(s.proxyPassword, scrambleKey(true)));
    } else {
        set("KeepPassword", QStringLiteral("0"));
        DeleteRegValue(HKEY_LOCAL_MACHINE, key(), QStringLiteral("ProxyPassword"));
        // Nothing is scrambled with it any more; a password kept later gets a new one.
        DeleteRegValue(HKEY_LOCAL_MACHINE, key(), QStringLiteral("PasswordKey"));
    }
}

void MarkSecretSettings()
{
    platform::registry::setSecretValueNames({QStringLiteral("ProxyPassword"), QStringLiteral("PasswordKey")});
}

void ForgetSessionPassword() { sessionPassword().reset(); }

} // namespace cdlookup
