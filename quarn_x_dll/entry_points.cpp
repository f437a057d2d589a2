// The four exports of libquarn_x_dll.so; exports.map hides everything else.
#include "platform/com/registration.h"
#include "quarn_x_dll/classes.h"

using namespace platform::com;

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

QX_EXPORT HRESULT DllGetClassObject(const CLSID &clsid, const IID &riid, void **object)
{
    // Cleared first so that no failure path leaves the caller a stale pointer.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IClassFactory *factory = quarnx::newClassFactory(clsid);
    if (!factory)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The factory's reference is dropped whether or not QueryInterface succeeds; the caller keeps
    // only what QueryInterface hands out.
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

QX_EXPORT HRESULT DllCanUnloadNow()
{
    return moduleCanUnload() ? S_OK : S_FALSE;
}

QX_EXPORT HRESULT DllRegisterServer()
{
    const TypeLibraryInfo &lib = quarnx::embeddedTypeLibrary();
    // The path of the loaded library is found from the address of one of its own functions.
    const QString file = moduleFileOf(reinterpret_cast<const void *>(&DllRegisterServer));
    if (lib.classes.isEmpty())
        return SELFREG_E_TYPELIB;
    if (file.isEmpty())
        return SELFREG_E_CLASS;
    // No exception may leave an extern "C" export, so any exception thrown during registration
    // becomes SELFREG_E_CLASS.
    try {
        return registerServer(lib, file);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

QX_EXPORT HRESULT DllUnregisterServer()
{
    const TypeLibraryInfo &lib = quarnx::embeddedTypeLibrary();
    // Unlike registration, an empty file path is not refused here and goes on to unregisterServer.
    const QString file = moduleFileOf(reinterpret_cast<const void *>(&DllUnregisterServer));
    if (lib.classes.isEmpty())
        return SELFREG_E_TYPELIB;
    try {
        return unregisterServer(lib, file);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
