#pragma once
// A small hierarchical settings store with typed values, kept as one
// human-readable JSON file per root under $XDG_CONFIG_HOME/Quarn.
//
// Key paths are "\"-separated and matched without regard to case; a key keeps
// the spelling it was created with. A process reads a root's file once and
// again only when the file changed on disk (another process wrote it). A
// change locks the root's file (flock on a companion lock file), reads it when
// it changed, and writes a changed copy with an atomic rename, so several
// processes can use one store at once; writing what is there already writes
// nothing. A file that cannot be read, or holds entries of the wrong shape, is
// kept aside as "<file>.damaged-<time>" before it is written again; one that
// is no regular file is read as empty and never written. A Batch
// gathers many changes into one such write.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform::registry {

enum class Root { LocalMachine, ClassesRoot };

enum ValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct Value {
    QString name;
    std::uint32_t type = REG_NONE;
    // Raw bytes: REG_SZ/REG_EXPAND_SZ as UTF-8 (may hold zero bytes),
    // REG_DWORD as four little-endian bytes, REG_BINARY as given.
    QByteArray data;
};

enum class DeleteKeyResult { Deleted, NotFound, HasSubkeys, Failed };

class Store {
public:
    // The store of this process's environment: $XDG_CONFIG_HOME/Quarn,
    // else $HOME/.config/Quarn. Resolved on every call, so a changed
    // environment (tests) takes effect at once.
    static Store forEnvironment();
    static QString defaultDirectory();

    explicit Store(QString directory);
    const QString &directory() const { return dir_; }
    QString fileOf(Root root) const;

    // Creates the key and every missing key on the way; false when the
    // store cannot be written.
    bool createKey(Root root, const QString &path);
    bool keyExists(Root root, const QString &path) const;

    // The key must exist.
    bool setValue(Root root, const QString &path, const Value &value);
    std::optional<Value> queryValue(Root root, const QString &path, const QString &name) const;
    // False when the key is missing; a missing value is no error.
    bool deleteValue(Root root, const QString &path, const QString &name);

    // Deletes one key with its values, but not while it has subkeys.
    DeleteKeyResult deleteKey(Root root, const QString &path);
    // Deletes a key with everything below it.
    bool deleteTree(Root root, const QString &path);

    QStringList subkeys(Root root, const QString &path) const;
    QList<Value> values(Root root, const QString &path) const;

    // How often this process has read a store's file and written one.
    static quint64 fileReads();
    static quint64 fileWrites();

    // Normalised form of a key path: components joined by "\", empty ones dropped.
    static QString normalisePath(const QString &path);

    // Called with a store's file once its new content is written and synced beside it,
    // just before it replaces the file; empty for none. For tests.
    static void setWritePause(std::function<void(const QString &file)> pause);
    // The time a damaged file's copy is named after; empty for the system clock. For tests.
    static void setClock(std::function<QDateTime()> now);

private:
    QString dir_;
};

// While a batch is open on a thread, the changes that thread makes to any store are held
// back and written when the outermost batch ends: per file one locked write, made on the
// file as it is then, so values another process wrote meanwhile are kept (ours win where
// both wrote the same value). The thread's reads see the held-back changes at once. A
// change's result is its verdict on what the thread sees; a failure to write shows in
// commit(). Nothing is written before the end, so a process ended inside a batch leaves
// the file as it was.
class Batch {
public:
    Batch();
    ~Batch(); // commits
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Ends the batch now (an inner one only leaves it to the outermost). False when a file
    // could not be written or a change could no longer be made on it.
    bool commit();

private:
    bool open_ = false;
    bool ok_ = true;
};

// Values of these names, in any key and matched without regard to case,
// hold secrets: a damaged file kept aside is kept with their texts left out.
void setSecretValueNames(const QStringList &names);

// Settings files met as something other than a regular file (a FIFO, a device, a folder, a
// link to one): each is taken for absent, and a store's file of that kind is never written
// or replaced. noteRefusedFile() records one (the store does for its own files);
// takeRefusedFiles() gives those met since it was last asked, each once in a process.
void noteRefusedFile(const QString &file);
QStringList takeRefusedFiles();

// Helpers to make values.
Value textValue(const QString &name, const QString &text, std::uint32_t type = REG_SZ);
Value dwordValue(const QString &name, std::uint32_t number);
Value binaryValue(const QString &name, const QByteArray &bytes);

} // namespace platform::registry
