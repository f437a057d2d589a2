#pragma once
// What callers of libquarn_x_dll.so need: the identifiers, the two default
// interfaces in their vtable order, the list-view wrapper that Druk takes,
// and helpers that create an object for one use and release it.
//
// The classes are created by class identifier from the registered library
// (platform::com::createInstance); link platform_com to use the helpers.
// Register the library once with:  platorix-regsvr build/bin/libquarn_x_dll.so

#include "platform/com/registration.h"
#include "platform/listview/list_contents.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>

namespace quarnx {

using platform::com::CLSID;
using platform::com::DISPID;
using platform::com::HRESULT;
using platform::com::IID;
using platform::com::makeGuid;
using platform::com::Variant;

inline constexpr platform::com::GUID LIBID_Quarn_X_DLL = makeGuid("{EEBDB9CC-0DFF-4ECB-9F6F-B10BCF30DD26}");
inline constexpr CLSID CLSID_DLL_Vraagje = makeGuid("{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}");
inline constexpr IID IID__DLL_Vraagje = makeGuid("{D2AE24FA-67DC-4FAF-9C5D-127E24FA6187}");
inline constexpr CLSID CLSID_DLL_LV_Printer = makeGuid("{0C66765F-CC82-44AC-922A-97D93B79632B}");
inline constexpr IID IID__DLL_LV_Printer = makeGuid("{624BDC1F-3132-481B-88FC-D7EEEF890592}");

inline constexpr DISPID DISPID_VraagGegevens = DISPID(0x68030000u);
inline constexpr DISPID DISPID_Druk = DISPID(0x68030001u);
inline constexpr DISPID DISPID_DrukKop = DISPID(0x68030000u);

// The object was called from a thread other than the one with the windows.
inline constexpr HRESULT RPC_E_WRONG_THREAD = HRESULT(0x8001010Eu);

// Arguments are by reference and come back unchanged.
class _DLL_Vraagje : public platform::com::IDispatch {
public:
    static constexpr IID iid = IID__DLL_Vraagje;
    // Asks the question in a modal window with one button per option (the
    // text form of each element of an array) and gives the 0-based index of
    // the button pressed. Knop is the button that gets the focus.
    // Fails without a window when the options are not an array of
    // scalars, or are 46 or more.
    virtual HRESULT get_VraagGegevens(QString *Titel, QString *Vraag, std::uint8_t *Knop, Variant *Knopopties,
                                      std::uint8_t *answer) = 0;

protected:
    ~_DLL_Vraagje() = default;
};

class _DLL_LV_Printer : public platform::com::IDispatch {
public:
    static constexpr IID iid = IID__DLL_LV_Printer;
    // Prints the list view held by LView on the page printer and ends the
    // document: every row when All is -1 (any other value: the selected
    // rows), the header when Kop is not 0 and again on every page when -1.
    // Does nothing when LView holds no list view. The result is empty.
    virtual HRESULT get_Druk(Variant *LView, std::int16_t *All, std::int16_t *Kop, Variant *result) = 0;
    // Prints the underlined header line at the current position and leaves
    // the document open.
    virtual HRESULT get_DrukKop(Variant *LView, Variant *result) = 0;

protected:
    ~_DLL_LV_Printer() = default;
};

// How a list view travels inside a Variant.
class IListView : public platform::com::IUnknown {
public:
    static constexpr IID iid = makeGuid("{5779BFFD-11BC-493B-B7B8-543AE6CF966E}");
    virtual const platform::ListContents *contents() = 0;

protected:
    ~IListView() = default;
};

// Wraps a list for a call; does not own it, so it must not outlive it.
class ListViewObject final : public IListView {
public:
    static Variant variant(const platform::ListContents &list)
    {
        auto *o = new ListViewObject(list);
        Variant v = Variant::fromObject(o);
        o->Release();
        return v;
    }
    const platform::ListContents *contents() override { return list_; }
    HRESULT QueryInterface(const IID &riid, void **object) override
    {
        if (!object)
            return platform::com::E_POINTER;
        if (riid == IUnknown::iid || riid == IListView::iid) {
            *object = static_cast<IListView *>(this);
            AddRef();
            return platform::com::S_OK;
        }
        *object = nullptr;
        return platform::com::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    explicit ListViewObject(const platform::ListContents &list) : list_(&list) {}
    ~ListViewObject() = default;
    const platform::ListContents *list_;
    std::atomic<std::uint32_t> refs_{1};
};

// Registers the library in `folder` (default: the running program's folder)
// unless both classes are registered to a library file that exists. For a
// program's start-up, so a fresh or moved installation still finds its classes.
inline HRESULT ensureRegistered(const QString &folder = QString(), QString *error = nullptr)
{
    bool fine = true;
    for (const CLSID &clsid : {CLSID_DLL_Vraagje, CLSID_DLL_LV_Printer}) {
        const auto reg = platform::com::classRegistration(clsid);
        fine = fine && reg && QFileInfo(reg->serverFile).isFile();
    }
    if (fine)
        return platform::com::S_OK;
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    return platform::com::runRegistrationEntry(dir + QStringLiteral("/libquarn_x_dll.so"), false, error);
}

// One question through a new DLL_Vraagje, released afterwards. nullopt when
// the class cannot be created or the call fails; `error` says why.
inline std::optional<int> askQuestion(const QString &title, const QString &question, int focusButton,
                                      const QStringList &options, QString *error = nullptr)
{
    HRESULT hr = 0;
    auto q = platform::com::createInstance<_DLL_Vraagje>(CLSID_DLL_Vraagje, &hr, error);
    if (!q)
        return std::nullopt;
    QString t = title;
    QString v = question;
    std::uint8_t knop = std::uint8_t(qBound(0, focusButton, 255));
    Variant opts = Variant::fromStrings(options);
    std::uint8_t answer = 0;
    hr = q->get_VraagGegevens(&t, &v, &knop, &opts, &answer);
    if (platform::com::FAILED(hr)) {
        if (error)
            *error = platform::com::describe(hr);
        return std::nullopt;
    }
    return answer;
}

// One Druk through a new DLL_LV_Printer, released afterwards.
inline HRESULT printList(const platform::ListContents &list, bool all, int kop, QString *error = nullptr)
{
    HRESULT hr = 0;
    auto p = platform::com::createInstance<_DLL_LV_Printer>(CLSID_DLL_LV_Printer, &hr, error);
    if (!p)
        return hr;
    Variant lv = ListViewObject::variant(list);
    std::int16_t a = all ? -1 : 0;
    std::int16_t k = std::int16_t(kop);
    Variant result;
    hr = p->get_Druk(&lv, &a, &k, &result);
    if (platform::com::FAILED(hr) && error)
        *error = platform::com::describe(hr);
    return hr;
}

} // namespace quarnx
