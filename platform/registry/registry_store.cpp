#include "platform/registry/registry_store.h"

#include "platform/files/user_file.h"
#include "platform/steps/write_steps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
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
    bool damaged = false; // present but unreadable, or holding entries of the wrong shape
    bool notRegular = false; // a FIFO, device, folder or a link to one: read as absent, never written
};

// The entries of a well-formed file; anything of the wrong shape marks the file damaged, so
// that it is kept aside before it is written again.
Loaded parse(const QByteArray &bytes)
{
    Loaded r;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()
        || !doc.object().value(QStringLiteral("keys")).isArray()) {
        r.damaged = true;
        return r;
    }
    const QJsonArray keys = doc.object().value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &k : keys) {
        const QJsonObject ko = k.toObject();
        const QJsonValue path = ko.value(QStringLiteral("path"));
        const QJsonValue values = ko.value(QStringLiteral("values"));
        if (!k.isObject() || !path.isString() || Store::normalisePath(path.toString()).isEmpty()
            || !(values.isArray() || values.isUndefined())) {
            r.damaged = true;
            continue;
        }
        KeyData kd;
        kd.path = Store::normalisePath(path.toString());
        for (const QJsonValue &v : values.toArray()) {
            const QJsonObject vo = v.toObject();
            const QJsonValue type = vo.value(QStringLiteral("type"));
            bool fits = v.isObject() && vo.value(QStringLiteral("name")).isString() && type.isString();
            if (fits) {
                const std::uint32_t t = typeOf(type.toString());
                if (t == REG_NONE && type.toString() != QLatin1String("REG_NONE")) {
                    fits = false;
                } else if (t == REG_SZ || t == REG_EXPAND_SZ) {
                    fits = vo.value(QStringLiteral("text")).isString();
                } else if (t == REG_DWORD) {
                    const QJsonValue n = vo.value(QStringLiteral("number"));
                    fits = n.isDouble() && n.toDouble() >= 0 && n.toDouble() <= 4294967295.0
                           && n.toDouble() == std::floor(n.toDouble());
                } else {
                    fits = vo.value(QStringLiteral("base64")).isString();
                }
            }
            if (!fits) {
                r.damaged = true;
                continue;
            }
            kd.values.append(valueFromJson(vo));
        }
        const QString k2 = keyOf(kd.path);
        if (r.model.contains(k2))
            r.damaged = true;
        r.model.insert(k2, kd);
    }
    return r;
}

// What a process last read or wrote of each file. The file is read again only when it is
// not the one read last: another inode (every write is a rename of a new file), another size
// or another change time. The descriptor of the file read is kept open, so that its inode
// number cannot come back for a newer file.
struct Signature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Signature &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Signature signatureOf(const struct stat &st)
{
    return Signature{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Cached {
    bool exists = false;
    int fd = -1;
    Signature signature;
    Loaded content;
    quint64 generation = 0; // changes whenever content does
};

struct Cache {
    std::mutex mutex;
    QHash<QString, Cached> files;
    quint64 reads = 0;
    quint64 writes = 0;
    quint64 generations = 0;
    std::function<void(const QString &)> writePause;
    std::function<QDateTime()> clock;
};

// Never destroyed: settings may still be read or written by static objects at exit.
Cache &cache()
{
    static auto *c = new Cache;
    return *c;
}

void remember(const QString &file, int fd, const Signature &signature, const Loaded &content)
{
    Cached &c = cache().files[file];
    if (c.fd >= 0 && c.fd != fd)
        ::close(c.fd);
    c.exists = fd >= 0;
    c.fd = fd;
    c.signature = signature;
    c.content = content;
    c.generation = ++cache().generations;
}

// The file's content, read again only when it changed. *generation (when given) names the
// content returned: the same number means the same content; 0 means it was not cached.
Loaded load(const QString &file, quint64 *generation = nullptr)
{
    Cache &c = cache();
    std::lock_guard guard(c.mutex);
    if (generation)
        *generation = 0;
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            return Loaded{{}, true};
        auto it = c.files.constFind(file);
        if (it == c.files.constEnd() || it->exists) {
            remember(file, -1, {}, {});
            it = c.files.constFind(file);
        }
        if (generation)
            *generation = it->generation;
        return {};
    }
    if (const auto it = c.files.constFind(file);
        it != c.files.constEnd() && it->exists && it->signature == signatureOf(st)) {
        if (generation)
            *generation = it->generation;
        return it->content;
    }

    // A FIFO would hold the read for good, a device never ends: such a file
    // is taken for absent, told once, and never replaced by a write.
    UserFileState state;
    const int fd = openRegularFile(file, state);
    if (state == UserFileState::NotRegular) {
        noteRefusedFile(file);
        return Loaded{{}, false, true};
    }
    if (fd < 0)
        return Loaded{{}, true};
    QFile f;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        ::close(fd);
        return Loaded{{}, true};
    }
    const QByteArray bytes = f.readAll();
    const bool readOk = f.error() == QFileDevice::NoError;
    f.close();
    ++c.reads;
    if (!readOk) {
        ::close(fd);
        return Loaded{{}, true};
    }
    const Loaded loaded = parse(bytes);
    remember(file, fd, signatureOf(held), loaded);
    if (generation)
        *generation = c.files.value(file).generation;
    return loaded;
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

struct SecretNames {
    std::mutex mutex;
    QStringList names;
};

SecretNames &secretNames()
{
    static auto *names = new SecretNames;
    return *names;
}

// The file's bytes with the values of every entry that names a secret left
// empty; everything else as it stands, broken or not. Entries are found by
// their JSON text, so a file that does not parse loses its secrets too.
QByteArray withoutSecrets(QByteArray bytes)
{
    QStringList secrets;
    {
        std::lock_guard guard(secretNames().mutex);
        secrets = secretNames().names;
    }
    if (secrets.isEmpty())
        return bytes;
    struct Literal {
        qsizetype from, to; // the text between the quotes
        bool key;           // a member's name
        QByteArray member;  // a value's: the name of its member
    };
    QList<Literal> literals;
    QList<qsizetype> depthChanges; // positions of braces outside texts
    QByteArray member;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '{' || c == '}') {
            depthChanges << i;
        } else if (c == '"') {
            qsizetype end = i + 1;
            while (end < bytes.size() && bytes.at(end) != '"')
                end += bytes.at(end) == '\\' ? 2 : 1;
            end = qMin(end, bytes.size());
            qsizetype next = end + 1;
            while (next < bytes.size() && QChar::isSpace(uchar(bytes.at(next))))
                ++next;
            const bool key = next < bytes.size() && bytes.at(next) == ':';
            literals << Literal{i + 1, end, key, key ? QByteArray() : member};
            if (key)
                member = bytes.mid(i + 1, end - i - 1);
            i = end;
        }
    }
    // The braces around a position: the last unmatched "{" before it and its match after it.
    const auto objectAround = [&](qsizetype at) {
        qsizetype from = 0, to = bytes.size();
        int depth = 0;
        for (qsizetype k = depthChanges.size() - 1; k >= 0; --k) {
            const qsizetype p = depthChanges.at(k);
            if (p >= at)
                continue;
            depth += bytes.at(p) == '}' ? 1 : -1;
            if (depth < 0) {
                from = p;
                break;
            }
        }
        depth = 0;
        for (const qsizetype p : std::as_const(depthChanges)) {
            if (p <= at)
                continue;
            depth += bytes.at(p) == '{' ? 1 : -1;
            if (depth < 0) {
                to = p;
                break;
            }
        }
        return std::pair{from, to};
    };
    QList<std::pair<qsizetype, qsizetype>> emptied;
    for (const Literal &named : std::as_const(literals)) {
        const QString text = QString::fromUtf8(bytes.mid(named.from, named.to - named.from));
        if (named.key || !secrets.contains(text, Qt::CaseInsensitive))
            continue;
        const auto [from, to] = objectAround(named.from);
        // The entry's name and kind stay, so the copy still tells what was there.
        for (const Literal &l : std::as_const(literals))
            if (!l.key && l.from > from && l.to <= to && l.member != "name" && l.member != "type")
                emptied << std::pair{l.from, l.to};
    }
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (qsizetype k = emptied.size() - 1; k >= 0; --k)
        bytes.remove(emptied.at(k).first, emptied.at(k).second - emptied.at(k).first);
    return bytes;
}

// A copy of the file as it is, its secrets left out, under a new name; synced.
bool keepAside(const QString &file, const QString &aside)
{
    // The store keeps a descriptor of the file it read, and takes no record
    // lock on it: one of our own closes harmlessly.
    UserFileState state;
    const int from = openRegularFile(file, state);
    QFile original;
    if (from < 0 || !original.open(from, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (from >= 0)
            ::close(from);
        return false;
    }
    const QByteArray bytes = withoutSecrets(original.readAll());
    if (original.error() != QFileDevice::NoError)
        return false;
    const QByteArray name = QFile::encodeName(aside);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        return false;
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
        std::function<QDateTime()> clock;
        {
            std::lock_guard guard(cache().mutex);
            clock = cache().clock;
        }
        const QDateTime now = clock ? clock() : QDateTime::currentDateTimeUtc();
        const QString aside = file + QStringLiteral(".damaged-")
            + now.toUTC().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        if (!keepAside(file, aside))
            return false;
        steps::reach("settings: damaged file kept aside");
    }

    // A store that is a link to a file (settings kept in a dotfiles folder) stays a link: the
    // new file replaces the one it leads to, beside it, so the rename stays within one folder.
    QString place = file;
    if (const QFileInfo linked(file); linked.isSymLink() && linked.isFile())
        place = linked.canonicalFilePath();
    const QByteArray tmp = QFile::encodeName(place + QStringLiteral(".tmp"));
    // What lies in the new file's place is written only when it is a file: a FIFO there would
    // hold the open for good, a link would lead the write elsewhere.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    if (struct stat made {}; ::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
        ::close(fd);
        return false;
    }
    steps::reach("settings: new file opened");
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    steps::reach("settings: new file written");
    if (ok) {
        std::function<void(const QString &)> pause;
        {
            std::lock_guard guard(cache().mutex);
            pause = cache().writePause;
        }
        if (pause)
            pause(file);
    }
    if (!ok || ::rename(tmp.constData(), QFile::encodeName(place).constData()) != 0) {
        ::close(fd);
        ::unlink(tmp.constData());
        return false;
    }
    {
        // What we wrote is what the file holds now: no need to read it back.
        Cache &c = cache();
        std::lock_guard guard(c.mutex);
        ++c.writes;
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            remember(file, fd, signatureOf(st), Loaded{model, false});
        } else {
            ::close(fd);
            c.files.remove(file);
        }
    }
    steps::reach("settings: renamed");
    const QByteArray dir = QFile::encodeName(QFileInfo(place).absolutePath());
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
        // Never waits on a FIFO in its place, nor follows a link out of the settings folder
        // (a dangling one would have the file made wherever it leads).
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
        if (struct stat st {}; fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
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

// One change to a root's model: false when it cannot be made (nothing is changed then);
// modified tells whether it changed anything. A change may be made again later on newer
// content (a batch's end), so it holds its arguments by value.
using Change = std::function<bool(Model &, bool &modified)>;

// Makes the changes on the root's model under the write lock, on the file as it is now (read
// again when another process changed it), and saves the result once when any of them
// modified it. True when every change could be made and the save, if any, succeeded.
bool writeChanges(const QString &directory, const QString &file, const QList<Change> &changes)
{
    if (!QDir().mkpath(directory))
        return false;
    WriteLock lock(file);
    if (!lock.held())
        return false;
    Loaded l = load(file);
    if (l.notRegular)
        return false;
    bool ok = true;
    bool modified = false;
    for (const Change &change : changes) {
        bool m = false;
        ok = change(l.model, m) && ok;
        modified = modified || m;
    }
    if (modified && !save(file, l.model, l.damaged))
        return false;
    return ok;
}

// The changes an open batch holds back for one file, and the content this thread sees:
// the file's content as last loaded with the changes made on it.
struct Pending {
    QString directory;
    QList<Change> changes;
    Model view;
    quint64 generation = 0; // of the loaded content view was made from; 0: to be made
};

struct BatchState {
    int depth = 0;
    QMap<QString, Pending> files; // by file, in a stable order
};

thread_local BatchState *openBatch = nullptr;

// What this thread sees of a root: the file's content with its open batch's changes.
Model view(const QString &file)
{
    quint64 generation = 0;
    Loaded l = load(file, &generation);
    if (!openBatch)
        return l.model;
    const auto it = openBatch->files.find(file);
    if (it == openBatch->files.end())
        return l.model;
    Pending &p = *it;
    if (generation == 0 || p.generation != generation) {
        // Another process wrote the file: its values, with ours over them.
        p.view = l.model;
        for (const Change &change : std::as_const(p.changes)) {
            bool modified = false;
            change(p.view, modified);
        }
        p.generation = generation;
    }
    return p.view;
}

// Makes a change at once (locked, atomic write) or, inside a batch, holds it back for the
// batch's end. Inside a batch the verdict is the change's on what this thread sees.
bool apply(const Store &store, Root root, Change change)
{
    const QString file = store.fileOf(root);
    if (!openBatch)
        return writeChanges(store.directory(), file, {change});
    view(file); // brings the held-back content up to date
    Pending &p = openBatch->files[file];
    if (p.changes.isEmpty()) {
        p.directory = store.directory();
        quint64 generation = 0;
        p.view = load(file, &generation).model;
        p.generation = generation;
    }
    bool modified = false;
    if (!change(p.view, modified))
        return false;
    if (modified)
        p.changes.append(std::move(change));
    return true;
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

quint64 Store::fileReads()
{
    std::lock_guard guard(cache().mutex);
    return cache().reads;
}

quint64 Store::fileWrites()
{
    std::lock_guard guard(cache().mutex);
    return cache().writes;
}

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
    if (view(fileOf(root)).contains(keyOf(norm)))
        return true; // keys are only made with their parents, so the path is there
    return apply(*this, root, [norm](Model &m, bool &modified) {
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
    return view(fileOf(root)).contains(keyOf(norm));
}

bool Store::setValue(Root root, const QString &path, const Value &value)
{
    const QString k = keyOf(normalisePath(path));
    {
        // Writing what is there already would only rewrite the file.
        const Model m = view(fileOf(root));
        const auto it = m.constFind(k);
        if (it != m.constEnd()) {
            const int i = indexOfValue(*it, value.name);
            if (i >= 0 && it->values[i].type == value.type && it->values[i].data == value.data)
                return true;
        }
    }
    return apply(*this, root, [k, value](Model &m, bool &modified) {
        if (!k.isEmpty() && !m.contains(k))
            return false;
        KeyData &kd = m[k];
        const int i = indexOfValue(kd, value.name);
        if (i >= 0) {
            if (kd.values[i].type == value.type && kd.values[i].data == value.data)
                return true;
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
    const Model m = view(fileOf(root));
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
    {
        const Model m = view(fileOf(root));
        const auto it = m.constFind(k);
        if (it == m.constEnd() && !k.isEmpty())
            return false;
        if (it == m.constEnd() || indexOfValue(*it, name) < 0)
            return true;
    }
    return apply(*this, root, [k, name](Model &m, bool &modified) {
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
    // Shared: a batch makes the change again at its end, after this call returned.
    const auto result = std::make_shared<DeleteKeyResult>(DeleteKeyResult::Failed);
    const bool ok = apply(*this, root, [k, result](Model &m, bool &modified) {
        if (!m.contains(k)) {
            *result = DeleteKeyResult::NotFound;
            return true;
        }
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            if (isBelow(it.key(), k)) {
                *result = DeleteKeyResult::HasSubkeys;
                return true;
            }
        }
        m.remove(k);
        modified = true;
        *result = DeleteKeyResult::Deleted;
        return true;
    });
    return ok ? *result : DeleteKeyResult::Failed;
}

bool Store::deleteTree(Root root, const QString &path)
{
    const QString k = keyOf(normalisePath(path));
    if (k.isEmpty())
        return false;
    return apply(*this, root, [k](Model &m, bool &modified) {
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
    const Model m = view(fileOf(root));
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
    const Model m = view(fileOf(root));
    return m.value(keyOf(normalisePath(path))).values;
}

void Store::setWritePause(std::function<void(const QString &file)> pause)
{
    std::lock_guard guard(cache().mutex);
    cache().writePause = std::move(pause);
}

void Store::setClock(std::function<QDateTime()> now)
{
    std::lock_guard guard(cache().mutex);
    cache().clock = std::move(now);
}

Batch::Batch()
{
    if (!openBatch)
        openBatch = new BatchState;
    ++openBatch->depth;
    open_ = true;
}

Batch::~Batch() { commit(); }

bool Batch::commit()
{
    if (!open_)
        return ok_;
    open_ = false;
    if (--openBatch->depth > 0)
        return true; // the outermost batch writes
    BatchState *state = openBatch;
    openBatch = nullptr;
    for (auto it = state->files.cbegin(); it != state->files.cend(); ++it)
        if (!it->changes.isEmpty() && !writeChanges(it->directory, it.key(), it->changes))
            ok_ = false;
    delete state;
    return ok_;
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

void setSecretValueNames(const QStringList &names)
{
    std::lock_guard guard(secretNames().mutex);
    secretNames().names = names;
}

namespace {

struct RefusedFiles {
    std::mutex mutex;
    QStringList met;  // in the order met
    qsizetype taken = 0;
};

RefusedFiles &refusedFiles()
{
    static auto *files = new RefusedFiles;
    return *files;
}

} // namespace

void noteRefusedFile(const QString &file)
{
    RefusedFiles &r = refusedFiles();
    std::lock_guard guard(r.mutex);
    if (!r.met.contains(file))
        r.met << file;
}

QStringList takeRefusedFiles()
{
    RefusedFiles &r = refusedFiles();
    std::lock_guard guard(r.mutex);
    const QStringList fresh = r.met.mid(r.taken);
    r.taken = r.met.size();
    return fresh;
}

} // namespace platform::registry
