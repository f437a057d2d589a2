/*
 * Writes and removes the class-root entries that make a library file the in-process server of its
 * classes, reads them back, and turns a class identifier into an object. Registration and
 * unregistration each run inside one registry Batch, which is committed only when every step
 * succeeded. getClassObject reads a class's InprocServer32 file, loads it through loadLibrary's
 * process-wide cache and calls its DllGetClassObject. createInstance asks that for an
 * IClassFactory. Paths are compared in canonical form, so a server file matches its registration
 * however it was spelled.
 */
#include "platform/com/registration.h"

#include "platform/process/readable_file.h"
#include "platform/registry/registry_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>

namespace platform::com {

namespace {

using platform::registry::Root;
using platform::registry::Store;
using platform::registry::textValue;

constexpr Root CR = Root::ClassesRoot;
// Written as the ProxyStubClsid32 value of every interface the library registers.
const QString kUniversalProxy = QStringLiteral("{00020424-0000-0000-C000-000000000046}");

void fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// Returns the default value, or the named one, of a key as text. It is empty when the value is
// missing or not a string type. Only the part before the first NUL is kept, then trimmed, so data
// "lib.so\0" gives "lib.so".
QString defaultText(const Store &s, const QString &key, const QString &name = QString())
{
    const auto v = s.queryValue(CR, key, name);
    if (!v || (v->type != platform::registry::REG_SZ && v->type != platform::registry::REG_EXPAND_SZ))
        return {};
    return QString::fromUtf8(v->data).section(QChar(0), 0, 0).trimmed();
}

// Creates the key first, so a value can be set under a path that does not exist yet; false if
// either step fails.
bool put(Store &s, const QString &key, const QString &name, const QString &value)
{
    return s.createKey(CR, key) && s.setValue(CR, key, textValue(name, value));
}

// canonicalFilePath resolves links but is empty for a file that does not exist; the cleaned
// absolute path is used then, so an entry naming a deleted file still compares equal to the same
// path.
QString canonical(const QString &file)
{
    const QFileInfo info(file);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
}

QString typeLibKey(const TypeLibraryInfo &lib) { return QStringLiteral("TypeLib\\%1\\%2").arg(lib.libid.toString(), lib.version); }
QString typeLibFileKey(const TypeLibraryInfo &lib)
{
    // The locale folder is the lcid in lowercase hex without padding: lcid 1033 gives
    // "\409\linux".
    return typeLibKey(lib) + QStringLiteral("\\%1\\linux").arg(lib.lcid, 0, 16);
}

} // namespace

HRESULT registerServer(const TypeLibraryInfo &lib, const QString &serverFile, QString *error)
{
    // Some fifty entries: one write of the settings file, not one each.
    platform::registry::Batch batch;
    Store s = Store::forEnvironment();
    const QString file = canonical(serverFile);
    const QString libid = lib.libid.toString();

    // Each && short-circuits, so nothing more is written after the first failed write. A type
    // library failure returns before any interface or class entry is written.
    bool ok = put(s, typeLibKey(lib), QString(), lib.name) && put(s, typeLibKey(lib) + QStringLiteral("\\FLAGS"), QString(), QStringLiteral("0"))
        && put(s, typeLibKey(lib) + QStringLiteral("\\HELPDIR"), QString(), QFileInfo(file).absolutePath())
        && put(s, typeLibFileKey(lib), QString(), file);
    if (!ok) {
        fail(error, QStringLiteral("cannot write the type library entries under HKEY_CLASSES_ROOT"));
        return SELFREG_E_TYPELIB;
    }
    for (const InterfaceInfo &itf : lib.interfaces) {
        const QString key = QStringLiteral("Interface\\") + itf.iid.toString();
        // Once ok is false, the writes of the remaining interfaces and classes are skipped, not
        // attempted.
        ok = ok && put(s, key, QString(), itf.name) && put(s, key + QStringLiteral("\\ProxyStubClsid32"), QString(), kUniversalProxy)
            && put(s, key + QStringLiteral("\\TypeLib"), QString(), libid)
            && put(s, key + QStringLiteral("\\TypeLib"), QStringLiteral("Version"), lib.version);
    }
    for (const ClassInfo &cls : lib.classes) {
        const QString progId = lib.progId(cls);
        const QString key = QStringLiteral("CLSID\\") + cls.clsid.toString();
        ok = ok && put(s, key, QString(), progId) && put(s, key + QStringLiteral("\\InprocServer32"), QString(), file)
            && put(s, key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment"))
            && put(s, key + QStringLiteral("\\ProgID"), QString(), progId)
            && put(s, key + QStringLiteral("\\TypeLib"), QString(), libid)
            && put(s, key + QStringLiteral("\\VERSION"), QString(), lib.version)
            && s.createKey(CR, key + QStringLiteral("\\Programmable")) && put(s, progId, QString(), progId)
            && put(s, progId + QStringLiteral("\\CLSID"), QString(), cls.clsid.toString());
    }
    // The batch is committed only when every write succeeded; a failed interface or class write,
    // or a failed commit, reports SELFREG_E_CLASS.
    if (!ok || !batch.commit()) {
        fail(error, QStringLiteral("cannot write the class entries under HKEY_CLASSES_ROOT"));
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT unregisterServer(const TypeLibraryInfo &lib, const QString &serverFile, QString *error)
{
    platform::registry::Batch batch;
    Store s = Store::forEnvironment();
    const QString file = canonical(serverFile);
    bool ok = true;
    // Becomes false when any class is served by another file; the shared interface and type
    // library entries are then kept for that copy.
    bool allOurs = true;
    for (const ClassInfo &cls : lib.classes) {
        const QString key = QStringLiteral("CLSID\\") + cls.clsid.toString();
        const QString server = defaultText(s, key + QStringLiteral("\\InprocServer32"));
        // A class with no server value counts as ours and is removed; a class naming another file
        // is left as it is.
        if (!server.isEmpty() && canonical(server) != file) {
            allOurs = false;
            continue;
        }
        const QString progId = lib.progId(cls);
        // The ProgID tree goes only while its CLSID still names this class, compared ignoring
        // case, so a ProgID reused by another class survives.
        if (defaultText(s, progId + QStringLiteral("\\CLSID")).compare(cls.clsid.toString(), Qt::CaseInsensitive) == 0)
            ok = s.deleteTree(CR, progId) && ok;
        // Writing deleteTree(...) && ok keeps each deletion running after an earlier failure while
        // still remembering it.
        if (s.keyExists(CR, key))
            ok = s.deleteTree(CR, key) && ok;
    }
    const QString libFile = defaultText(s, typeLibFileKey(lib));
    // A missing type library file value counts as ours, like a missing server value above.
    if (allOurs && (libFile.isEmpty() || canonical(libFile) == file)) {
        for (const InterfaceInfo &itf : lib.interfaces) {
            const QString key = QStringLiteral("Interface\\") + itf.iid.toString();
            if (s.keyExists(CR, key))
                ok = s.deleteTree(CR, key) && ok;
        }
        if (s.keyExists(CR, typeLibKey(lib)))
            ok = s.deleteTree(CR, typeLibKey(lib)) && ok;
        // The library's key goes only when no other version is left in it.
        const QString libKey = QStringLiteral("TypeLib\\") + lib.libid.toString();
        if (s.keyExists(CR, libKey) && s.subkeys(CR, libKey).isEmpty())
            s.deleteKey(CR, libKey);
    }
    if (!ok || !batch.commit()) {
        fail(error, QStringLiteral("cannot remove the entries under HKEY_CLASSES_ROOT"));
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Returns nullopt only when the CLSID key itself is missing; each field is empty when its value is
// absent.
std::optional<ClassRegistration> classRegistration(const CLSID &clsid)
{
    const Store s = Store::forEnvironment();
    const QString key = QStringLiteral("CLSID\\") + clsid.toString();
    if (!s.keyExists(CR, key))
        return std::nullopt;
    ClassRegistration r;
    r.progId = defaultText(s, key + QStringLiteral("\\ProgID"));
    r.serverFile = defaultText(s, key + QStringLiteral("\\InprocServer32"));
    r.threadingModel = defaultText(s, key + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"));
    r.typeLibrary = defaultText(s, key + QStringLiteral("\\TypeLib"));
    return r;
}

QString moduleFileOf(const void *address)
{
    Dl_info info{};
    // dladdr fails for an address outside any loaded object; an empty file name also counts as
    // unknown.
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    return canonical(QFile::decodeName(info.dli_fname));
}

// The cache is keyed by canonical path, so two spellings of one file share one handle. The mutex
// covers both lookup and dlopen, so concurrent callers load a file once. Failed loads are not
// cached and are retried on the next call.
void *loadLibrary(const QString &file, QString *error)
{
    static QMutex mutex;
    static QHash<QString, void *> loaded;
    const QMutexLocker lock(&mutex);
    const QString path = canonical(file);
    if (void *h = loaded.value(path))
        return h;
    // Checked before dlopen so the message can tell a missing path from one that exists but is not
    // a regular file.
    if (!QFileInfo(path).isFile()) {
        // A folder or a device of that name is there: saying it is missing would mislead.
        const QString why = platform::whyUnreadable(QFile::encodeName(path)).value_or(QStringLiteral("not a regular file"));
        fail(error, QFileInfo::exists(path) ? QStringLiteral("the library file %1: %2").arg(file, why)
                                            : QStringLiteral("the library file %1 does not exist").arg(file));
        return nullptr;
    }
    // Kept loaded for the life of the process: its windows and meta-objects
    // may outlive any one object, so unloading it would never be safe.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails at dlopen with
    // dlerror's text rather than at a later call.
    if (!h) {
        fail(error, QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
        return nullptr;
    }
    loaded.insert(path, h);
    return h;
}

HRESULT runRegistrationEntry(const QString &libraryFile, bool unregister, QString *error)
{
    void *h = loadLibrary(libraryFile, error);
    // Any load failure, whether the file is missing or cannot be loaded, maps to E_MOD_NOT_FOUND;
    // error already holds loadLibrary's message.
    if (!h)
        return E_MOD_NOT_FOUND;
    const char *name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const auto entry = reinterpret_cast<DllRegisterServerFn>(dlsym(h, name));
    if (!entry) {
        fail(error, QStringLiteral("%1 has no entry point %2").arg(libraryFile, QLatin1String(name)));
        return CO_E_ERRORINDLL;
    }
    // The entry's own result is returned unchanged, including success codes other than S_OK.
    const HRESULT hr = entry();
    if (FAILED(hr))
        fail(error, QStringLiteral("%1 of %2 failed: %3").arg(QLatin1String(name), libraryFile, describe(hr)));
    return hr;
}

HRESULT getClassObject(const CLSID &clsid, const IID &riid, void **object, QString *error)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    const auto reg = classRegistration(clsid);
    // A CLSID key without an InprocServer32 file is reported as not registered, not as a missing
    // module.
    if (!reg || reg->serverFile.isEmpty()) {
        fail(error, QStringLiteral("class %1 is not registered").arg(clsid.toString()));
        return REGDB_E_CLASSNOTREG;
    }
    // The loader's message goes into why, so the reported error can be prefixed with the class
    // identifier.
    QString why;
    void *h = loadLibrary(reg->serverFile, &why);
    if (!h) {
        fail(error, QStringLiteral("class %1: %2").arg(clsid.toString(), why));
        return E_MOD_NOT_FOUND;
    }
    const auto entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
    if (!entry) {
        fail(error, QStringLiteral("%1 has no entry point DllGetClassObject").arg(reg->serverFile));
        return CO_E_ERRORINDLL;
    }
    const HRESULT hr = entry(clsid, riid, object);
    if (FAILED(hr))
        fail(error, QStringLiteral("%1 does not serve class %2: %3").arg(reg->serverFile, clsid.toString(), describe(hr)));
    return hr;
}

HRESULT createInstance(const CLSID &clsid, IUnknown *outer, const IID &riid, void **object, QString *error)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    // Asks the library's DllGetClassObject for IClassFactory; its failure code and message are
    // passed on as they are.
    HRESULT hr = getClassObject(clsid, IClassFactory::iid, factory.putVoid(), error);
    if (FAILED(hr))
        return hr;
    // outer is passed through; whether aggregation is allowed is up to the factory.
    hr = factory->CreateInstance(outer, riid, object);
    if (FAILED(hr))
        fail(error, QStringLiteral("class %1 could not be created: %2").arg(clsid.toString(), describe(hr)));
    return hr;
}

} // namespace platform::com
