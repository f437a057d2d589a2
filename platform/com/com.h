#pragma once
// A small component object model of our own: reference-counted objects
// that answer interface queries by identifier, class factories, dispatch
// by member number, and the four entry points of a component library.
//
// Objects cross library boundaries only through pure virtual interfaces,
// plain values (Variant, QString) and HRESULTs; never exceptions.

#include "platform/com/guid.h"
#include "platform/com/variant.h"

#include <QList>
#include <QStringList>
#include <cstdint>

namespace platform::com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201u);
inline constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200u);
// The library file named by the registration cannot be found or loaded.
inline constexpr HRESULT E_MOD_NOT_FOUND = HRESULT(0x8007007Eu);

// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;

class IUnknown {
public:
    static constexpr IID iid = makeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const IID &riid, void **object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    static constexpr IID iid = makeGuid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown *outer, const IID &riid, void **object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct MemberInfo;
struct InterfaceInfo;

// Late binding by name and member number. Arguments are given in their
// declared order (not reversed) and by reference.
class IDispatch : public IUnknown {
public:
    static constexpr IID iid = makeGuid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(std::uint32_t *count) = 0;
    // The interface as its type library describes it (copied out).
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, InterfaceInfo *info) = 0;
    virtual HRESULT GetIDsOfNames(const IID &riid, const QStringList &names, LCID lcid, QList<DISPID> *ids) = 0;
    virtual HRESULT Invoke(DISPID member, const IID &riid, LCID lcid, std::uint16_t flags, QList<Variant> *args,
                           Variant *result) = 0;

protected:
    ~IDispatch() = default;
};

// The entry points of a component library, found with dlsym by these names.
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const CLSID &clsid, const IID &riid, void **object);
using DllCanUnloadNowFn = HRESULT (*)();

// A message for an HRESULT ("0x80040154: class not registered").
QString describe(HRESULT hr);

// Owning pointer to an interface: releases on destruction.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static ComPtr attach(T *p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static ComPtr share(T *p)
    {
        if (p)
            p->AddRef();
        return attach(p);
    }
    ComPtr(const ComPtr &o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr &operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset()
    {
        if (p_) {
            T *p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what it held.
    T **put()
    {
        reset();
        return &p_;
    }
    void **putVoid() { return reinterpret_cast<void **>(put()); }

    // Asks for another interface of the same object.
    template <class U>
    ComPtr<U> as() const
    {
        ComPtr<U> u;
        if (p_)
            p_->QueryInterface(U::iid, u.putVoid());
        return u;
    }

private:
    T *p_ = nullptr;
};

} // namespace platform::com
