#include "platform/registry/registry_store.h"

#include "platform/steps/write_steps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::registry {

namespace {

struct KeyData {
    QString path; // as first created
    QList<Value> values;
};

// Keys by lower-case normalised path.
using Model = QMap<QString, KeyData>;

QString keyOf(const QString &normalised) { return normalised.toLower(); }

QString typeName(std::uint32_t type)
{
    switch (type) {
    case REG_SZ: return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ: return QStringLiteral("REG_EXPAND_SZ");
    case REG_BINARY: return QStringLiteral("REG_BINARY");
    case REG_DWORD: return QStringLiteral("REG_DWORD");
    default: return QStringLiteral("REG_NONE");
    }
}

std::uint32_t typeOf(const QString &name)
{
    if (name == QLatin1String("REG_SZ")) return REG_SZ;
    if (name == QLatin1String("REG_EXPAND_SZ")) return REG_EXPAND_SZ;
    if (name == QLatin1String("REG_BINARY")) return REG_BINARY;
    if (name == QLatin1String("REG_DWORD")) return REG_DWORD;
    return REG_NONE;
}

QJsonObject valueToJson(const Value &v)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), v.name);
    o.insert(QStringLiteral("type"), typeName(v.type));
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        o.insert(QStringLiteral("text"), QString::fromUtf8(v.data));
        break;
    case REG_DWORD:
        o.insert(QStringLiteral("number"),
                 double(qFromLittleEndian<quint32>(v.data.leftJustified(4, '\0').constData())));
        break;
    default:
        o.insert(QStringLiteral("base64"), QString::fromLatin1(v.data.toBase64()));
        break;
    }
    return o;
}

Value valueFromJson(const QJsonObject &o)
{
    Value v;
    v.name = o.value(QStringLiteral("name")).toString();
    v.type = typeOf(o.value(QStringLiteral("type")).toString());
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        v.data = o.value(QStringLiteral("text")).toString().toUtf8();
        break;
    case REG_DWORD: {
        // A number out of every integer range (or no number) reads as 0: converting it would be undefined.
        const double number = o.value(QStringLiteral("number")).toDouble();
        const auto n = number > -9.2e18 && number < 9.2e18 ? quint32(qint64(number)) : 0u;
        v.data.resize(4);
        qToLittleEndian<quint32>(n, v.data.data());
        break;
    }
    default:
        v.data = QByteArray::fromBase64(o.value(QStringLiteral("base64")).toString().toLatin1());
        break;
    }
    return v;
}

struct Loaded {
    Model model;
    bool damaged = false; // present but unreadable
};

Loaded load(const QString &file)
{
    Loaded r;
    QFile f(file);
    if (!f.exists())
        return r;
    if (!f.open(QIODevice::ReadOnly)) {
        r.damaged = true;
        return r;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        r.damaged = true;
        return r;
    }
    const QJsonArray keys = doc.object().value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &k : keys) {
        const QJsonObject ko = k.toObject();
        KeyData kd;
        kd.path = Store::normalisePath(ko.value(QStringLiteral("path")).toString());
        for (const QJsonValue &v : ko.value(QStringLiteral("values")).toArray())
            kd.values.append(valueFromJson(v.toObject()));
        r.model.insert(keyOf(kd.path), kd);
    }
    return r;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool save(const QString &file, const Model &model, bool damaged)
{
    QJsonArray keys;
    for (const KeyData &kd : model) {
        QJsonObject ko;
        ko.insert(QStringLiteral("path"), kd.path);
        QJsonArray vals;
        for (const Value &v : kd.values)
            vals.append(valueToJson(v));
        ko.insert(QStringLiteral("values"), vals);
        keys.append(ko);
    }
    QJsonObject root;
    root.insert(QStringLiteral("keys"), keys);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    if (damaged) {
        // Never replace an unreadable store silently: keep it aside first.
        const QString aside = file + QStringLiteral(".damaged-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        if (!QFile::copy(file, aside))
            return false;
        steps::reach("settings: damaged file kept aside");
    }

    const QByteArray tmp = QFile::encodeName(file + QStringLiteral(".tmp"));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    steps::reach("settings: new file opened");
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    steps::reach("settings: new file written");
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(file).constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    steps::reach("settings: renamed");
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Holds the root's write lock for one read-modify-write.
class WriteLock {
public:
    explicit WriteLock(const QString &file)
    {
        const QByteArray name = QFile::encodeName(file + QStringLiteral(".lock"));
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            int rc;
            do {
                rc = ::flock(fd_, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
    }
    ~WriteLock()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Runs change() on the root's model under the write lock and saves the
// result when change() reports a modification. Returns change()'s verdict
// combined with the save's success.
template <typename F>
bool modify(const Store &store, Root root, F change)
{
    if (!QDir().mkpath(store.directory()))
        return false;
    const QString file = store.fileOf(root);
    WriteLock lock(file);
    if (!lock.held())
        return false;
    Loaded l = load(file);
    bool modified = false;
    const bool ok = change(l.model, modified);
    if (!ok)
        return false;
    if (!modified)
        return true;
    return save(file, l.model, l.damaged);
}

int indexOfValue(const KeyData &kd, const QString &name)
{
    for (int i = 0; i < kd.values.size(); ++i)
        if (kd.values[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isBelow(const QString &lowerKey, const QString &lowerParent)
{
    return lowerKey.size() > lowerParent.size() + 1 && lowerKey.startsWith(lowerParent)
        && lowerKey.at(lowerParent.size()) == QLatin1Char('\\');
}

} // namespace

QString Store::normalisePath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString Store::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quarn");
}

Store Store::forEnvironment() { return Store(defaultDirectory()); }

Store::Store(QString directory) : dir_(std::move(directory)) {}

QString Store::fileOf(Root root) const
{
    return dir_
        + (root == Root::LocalMachine ? QStringLiteral("/HKEY_LOCAL_MACHINE.json")
                                      : QStringLiteral("/HKEY_CLASSES_ROOT.json"));
}

bool Store::createKey(Root root, const QString &path)
{
    const QString norm = normalisePath(path);
    if (norm.isEmpty())
        return true; // the root itself always exists
    return modify(*this, root, [&](Model &m, bool &modified) {
        const QStringList parts = norm.split(QLatin1Char('\\'));
        QString sofar;
        for (const QString &p : parts) {
            sofar = sofar.isEmpty() ? p : sofar + QLatin1Char('\\') + p;
            const QString k = keyOf(sofar);
            if (!m.contains(k)) {
                // Keep the spelling of an existing parent for the path prefix.
                QString spelled = sofar;
                const int cut = sofar.lastIndexOf(QLatin1Char('\\'));
                if (cut > 0)
                    spelled = m.value(keyOf(sofar.left(cut))).path + sofar.mid(cut);
                m.insert(k, KeyData{spelled, {}});
                modified = true;
            }
        }
        return true;
    });
}

bool Store::keyExists(Root root, const QString &path) const
{
    const QString norm = normalisePath(path);
    if (norm.isEmpty())
        return true;
    return load(fileOf(root)).model.contains(keyOf(norm));
}

bool Store::setValue(Root root, const QString &path, const Value &value)
{
    const QString k = keyOf(normalisePath(path));
    return modify(*this, root, [&](Model &m, bool &modified) {
        if (!k.isEmpty() && !m.contains(k))
            return false;
        KeyData &kd = m[k];
        const int i = indexOfValue(kd, value.name);
        if (i >= 0) {
            kd.values[i].type = value.type;
            kd.values[i].data = value.data;
        } else {
            kd.values.append(value);
        }
        modified = true;
        return true;
    });
}

std::optional<Value> Store::queryValue(Root root, const QString &path, const QString &name) const
{
    const Model m = load(fileOf(root)).model;
    const auto it = m.constFind(keyOf(normalisePath(path)));
    if (it == m.constEnd())
        return std::nullopt;
    const int i = indexOfValue(*it, name);
    if (i < 0)
        return std::nullopt;
    return it->values[i];
}

bool Store::deleteValue(Root root, const QString &path, const QString &name)
{
    const QString k = keyOf(normalisePath(path));
    return modify(*this, root, [&](Model &m, bool &modified) {
        const auto it = m.find(k);
        if (it == m.end())
            return k.isEmpty();
        const int i = indexOfValue(*it, name);
        if (i >= 0) {
            it->values.removeAt(i);
            modified = true;
        }
        return true;
    });
}

DeleteKeyResult Store::deleteKey(Root root, const QString &path)
{
    const QString k = keyOf(normalisePath(path));
    if (k.isEmpty())
        return DeleteKeyResult::Failed;
    DeleteKeyResult result = DeleteKeyResult::Failed;
    const bool ok = modify(*this, root, [&](Model &m, bool &modified) {
        if (!m.contains(k)) {
            result = DeleteKeyResult::NotFound;
            return true;
        }
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            if (isBelow(it.key(), k)) {
                result = DeleteKeyResult::HasSubkeys;
                return true;
            }
        }
        m.remove(k);
        modified = true;
        result = DeleteKeyResult::Deleted;
        return true;
    });
    return ok ? result : DeleteKeyResult::Failed;
}

bool Store::deleteTree(Root root, const QString &path)
{
    const QString k = keyOf(normalisePath(path));
    if (k.isEmpty())
        return false;
    return modify(*this, root, [&](Model &m, bool &modified) {
        for (auto it = m.begin(); it != m.end();) {
            if (it.key() == k || isBelow(it.key(), k)) {
                it = m.erase(it);
                modified = true;
            } else {
                ++it;
            }
        }
        return true;
    });
}

QStringList Store::subkeys(Root root, const QString &path) const
{
    const QString k = keyOf(normalisePath(path));
    const Model m = load(fileOf(root)).model;
    QStringList names;
    for (const KeyData &kd : m) {
        const QString lower = keyOf(kd.path);
        const bool child = k.isEmpty() ? !lower.contains(QLatin1Char('\\'))
                                       : isBelow(lower, k) && !lower.mid(k.size() + 1).contains(QLatin1Char('\\'));
        if (child)
            names.append(kd.path.section(QLatin1Char('\\'), -1));
    }
    return names;
}

QList<Value> Store::values(Root root, const QString &path) const
{
    const Model m = load(fileOf(root)).model;
    return m.value(keyOf(normalisePath(path))).values;
}

Value textValue(const QString &name, const QString &text, std::uint32_t type)
{
    return Value{name, type, text.toUtf8()};
}

Value dwordValue(const QString &name, std::uint32_t number)
{
    Value v{name, REG_DWORD, QByteArray(4, '\0')};
    qToLittleEndian<quint32>(number, v.data.data());
    return v;
}

Value binaryValue(const QString &name, const QByteArray &bytes) { return Value{name, REG_BINARY, bytes}; }

} // namespace platform::registry
