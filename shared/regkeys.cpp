#include "shared/regkeys.h"

#include "platform/registry/registry_store.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

using namespace platform::registry;

namespace {

// What a value is to the user, as the text that names it when it was not kept; 0 for values
// whose writers tell their own outcome (the file association).
int whatIsLost(std::uint32_t root, const QString &keyPath, const QString &name)
{
    if (root != HKEY_LOCAL_MACHINE)
        return 0;
    const QString key = Store::normalisePath(keyPath).toLower();
    const QString value = name.toLower();
    const QString program = QStringLiteral("software\\quarn\\klanto");
    if (key == QLatin1String("software\\quarn") && value == QLatin1String("taal"))
        return 2272;
    if (key == program && value.startsWith(QLatin1String("lastfile")))
        return 2273;
    if ((key == program && QStringList{QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                                       QStringLiteral("height")}.contains(value))
        || key.startsWith(program + QStringLiteral("\\tab")) || key == program + QStringLiteral("\\zoek"))
        return 2274;
    return 2275;
}

// A lost setting is told once per settings folder and kind, not at every write that fails.
void tellNotKept(int what)
{
    if (what == 0)
        return;
    const QString folder = Store::forEnvironment().directory();
    {
        static std::mutex mutex;
        static QSet<QString> told;
        std::lock_guard guard(mutex);
        const QString key = folder + QLatin1Char('\n') + QString::number(what);
        if (told.contains(key))
            return;
        told.insert(key);
    }
    QString text;
    try {
        text = GetTaalTekst({2270, 2271, what}) + QChar(13) + GetTaalTekst({2276}) + QLatin1Char(' ') + folder;
    } catch (const std::exception &) {
        return; // no language file yet: nothing can be told
    }
    platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation);
}

// A store's file that is no regular file is never written: that is told once, by itself.
bool refusedFile(Root root)
{
    const QFileInfo file(Store::forEnvironment().fileOf(root));
    return (file.exists() || file.isSymLink()) && !file.isFile();
}

// The kinds of value written inside this thread's open batches, told when their write fails.
struct OpenBatches {
    int depth = 0;
    QSet<int> written;
};
thread_local OpenBatches openBatches;

std::optional<Root> rootOf(std::uint32_t handle)
{
    if (handle == HKEY_LOCAL_MACHINE)
        return Root::LocalMachine;
    if (handle == HKEY_CLASSES_ROOT)
        return Root::ClassesRoot;
    return std::nullopt;
}

constexpr qsizetype kReadBuffer = 1024; // bytes, including the terminating zero

} // namespace

bool SetRegValue(std::uint32_t root, const QString &keyPath, const QString &name, const QString &value)
{
    const auto r = rootOf(root);
    if (!r)
        return false;
    Store store = Store::forEnvironment();
    const int what = whatIsLost(root, keyPath, name);
    if (!store.createKey(*r, keyPath)
        || !store.setValue(*r, keyPath, textValue(name, value.isEmpty() ? QStringLiteral(" ") : value))) {
        if (refusedFile(*r))
            TellRefusedSettingsFiles();
        else
            tellNotKept(what);
        return false;
    }
    if (openBatches.depth > 0 && what != 0)
        openBatches.written.insert(what);
    return true;
}

QString GetRegValue(std::uint32_t root, const QString &keyPath, const QString &name)
{
    const auto r = rootOf(root);
    if (!r)
        return {};
    const auto v = Store::forEnvironment().queryValue(*r, keyPath, name);
    if (!v || v->data.size() > kReadBuffer - 1)
        return {};
    switch (v->type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        QByteArray bytes = v->data;
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return QString::fromUtf8(bytes);
    }
    case REG_DWORD:
        if (v->data.size() < 4)
            return {};
        return QString::number(qFromLittleEndian<qint32>(v->data.constData()));
    default:
        return {};
    }
}

void DeleteRegValue(std::uint32_t root, const QString &keyPath, const QString &name)
{
    const auto r = rootOf(root);
    if (!r)
        return;
    Store::forEnvironment().deleteValue(*r, keyPath, name);
}

bool DeleteRegKey(std::uint32_t root, const QString &keyPath)
{
    const auto r = rootOf(root);
    if (!r)
        return false;
    return Store::forEnvironment().deleteKey(*r, keyPath) == DeleteKeyResult::Deleted;
}

RegBatch::RegBatch() : batch_(std::make_unique<Batch>()) { ++openBatches.depth; }

RegBatch::~RegBatch()
{
    // An inner batch leaves the write to the outermost one.
    if (--openBatches.depth > 0)
        return;
    QList<int> written(openBatches.written.cbegin(), openBatches.written.cend());
    openBatches.written.clear();
    std::sort(written.begin(), written.end());
    if (batch_->commit())
        return;
    if (refusedFile(Root::LocalMachine)) {
        TellRefusedSettingsFiles();
        return;
    }
    for (int what : written)
        tellNotKept(what);
}

void TellRefusedSettingsFiles()
{
    QString text, consequence;
    try {
        text = GetTaalTekst({kTextSettingsFileNotRegular});
        consequence = GetTaalTekst({kTextSettingsFileNotRegular + 1});
    } catch (const std::exception &) {
        return; // no language file yet: told once it is there
    }
    for (const QString &file : platform::registry::takeRefusedFiles())
        platform::MsgBox(text + QLatin1Char(' ') + file + QLatin1Char('\n') + consequence,
                         platform::vbOKOnly | platform::vbExclamation);
}
