#pragma once
// Building blocks for implementing objects and class factories.

#include "platform/com/com.h"

#include <atomic>
#include <new>

namespace platform::com {

// Objects and server locks alive in this binary. Every binary that links
// this layer has counters of its own, which is what a library's
// DllCanUnloadNow must report on.
void moduleObjectCreated();
void moduleObjectDestroyed();
void moduleLock(bool lock);
bool moduleCanUnload();

// Reference counting and interface queries for an object implementing the
// given interfaces. The object starts with one reference, its creator's.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    explicit ComObject(bool counted = true) : counted_(counted)
    {
        if (counted_)
            moduleObjectCreated();
    }
    virtual ~ComObject()
    {
        if (counted_)
            moduleObjectDestroyed();
    }
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT QueryInterface(const IID &riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = findInterface(riid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    // The pointer to hand out for an interface identifier; nullptr if none.
    virtual void *findInterface(const IID &riid) = 0;

private:
    std::atomic<std::uint32_t> refs_{1};
    const bool counted_;
};

// Creates T (default-constructible, a ComObject) for every request.
template <class T>
class ClassFactory final : public ComObject<IClassFactory> {
public:
    // A factory alone does not keep its library loaded; LockServer does.
    ClassFactory() : ComObject<IClassFactory>(false) {}

    HRESULT CreateInstance(IUnknown *outer, const IID &riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T *created = new (std::nothrow) T();
        if (!created)
            return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(riid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override
    {
        moduleLock(lock);
        return S_OK;
    }

protected:
    void *findInterface(const IID &riid) override
    {
        if (riid == IUnknown::iid || riid == IClassFactory::iid)
            return static_cast<IClassFactory *>(this);
        return nullptr;
    }
};

} // namespace platform::com
