#include "shared/regkeys.h"

#include "platform/registry/registry_store.h"

#include <QtEndian>
#include <optional>

using namespace platform::registry;

namespace {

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
    if (!store.createKey(*r, keyPath))
        return false;
    return store.setValue(*r, keyPath, textValue(name, value.isEmpty() ? QStringLiteral(" ") : value));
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

RegBatch::RegBatch() : batch_(std::make_unique<Batch>()) {}

RegBatch::~RegBatch() = default;
