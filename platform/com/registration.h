#pragma once
// Registration of component libraries under HKEY_CLASSES_ROOT of the
// settings store, and creation of their classes by class identifier.
//
// A registered library file serves its classes in-process:
//   CLSID\{clsid}                  (default) ProgID
//   CLSID\{clsid}\InprocServer32   (default) absolute library file,
//                                  ThreadingModel "Apartment"
//   CLSID\{clsid}\ProgID, \TypeLib, \VERSION, \Programmable
//   <ProgID>\CLSID                 (default) {clsid}
//   Interface\{iid}                (default) name; \TypeLib, \ProxyStubClsid32
//   TypeLib\{libid}\<ver>          (default) name; \<lcid hex>\linux = file,
//                                  \FLAGS, \HELPDIR

#include "platform/com/com.h"
#include "platform/com/type_library.h"

#include <optional>

namespace platform::com {

// What a library's DllRegisterServer and DllUnregisterServer do.
HRESULT registerServer(const TypeLibraryInfo &lib, const QString &serverFile, QString *error = nullptr);
// Removes the entries of the library; entries that name another file as
// their server are left alone (they belong to another copy of the library).
HRESULT unregisterServer(const TypeLibraryInfo &lib, const QString &serverFile, QString *error = nullptr);

struct ClassRegistration {
    QString progId;
    QString serverFile;
    QString threadingModel;
    QString typeLibrary;
};
std::optional<ClassRegistration> classRegistration(const CLSID &clsid);

// The file of the loaded binary that contains `address` (a library finding
// its own file); empty when unknown.
QString moduleFileOf(const void *address);

// Loads a library file (once per process; it stays loaded) and returns its
// handle, or nullptr with a message.
void *loadLibrary(const QString &file, QString *error = nullptr);

// Loads the library file and runs its DllRegisterServer, or its
// DllUnregisterServer when `unregister` is set.
HRESULT runRegistrationEntry(const QString &libraryFile, bool unregister, QString *error = nullptr);

// Reads the registration of the class, loads its library and asks the
// library's class factory. Fails with REGDB_E_CLASSNOTREG when the class
// is not registered, E_MOD_NOT_FOUND when its library file is missing or
// cannot be loaded, CO_E_ERRORINDLL without the entry point, and the
// factory's own result otherwise; `error` then says which and why.
HRESULT getClassObject(const CLSID &clsid, const IID &riid, void **object, QString *error = nullptr);
HRESULT createInstance(const CLSID &clsid, IUnknown *outer, const IID &riid, void **object,
                       QString *error = nullptr);

template <class T>
ComPtr<T> createInstance(const CLSID &clsid, HRESULT *result = nullptr, QString *error = nullptr)
{
    ComPtr<T> p;
    const HRESULT hr = createInstance(clsid, nullptr, T::iid, p.putVoid(), error);
    if (result)
        *result = hr;
    return p;
}

} // namespace platform::com
