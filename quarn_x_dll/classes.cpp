/*
 * Implements the library's two COM classes, a question window and a list printer, over the
 * platform's COM layer. Both answer IDispatch from a type library built once from the embedded
 * resource text, which supplies the type info and the name lookup. Invoke checks the argument
 * count and types, calls the typed get_ method and copies its result out only when it succeeds.
 * The typed methods reject null pointers with E_POINTER and turn exceptions from their work into
 * HRESULTs. Objects and class factories are made for the two CLSIDs only.
 */
#include "quarn_x_dll/classes.h"

#include "platform/print/page_printer.h"
#include "quarn_x_dll/list_printer.h"
#include "quarn_x_dll/question_window.h"

extern "C" const char quarnx_resources[];

namespace quarnx {

using namespace platform::com;

namespace {

constexpr HRESULT DISP_E_BADINDEX = HRESULT(0x8002000Bu);

const QJsonObject &resources()
{
    // Parsed on first use; a resource that does not parse gives an empty object, and with it an
    // empty type library.
    static const QJsonObject r = parseResources(quarnx_resources).value_or(QJsonObject());
    return r;
}

std::optional<QString> textArg(const Variant &v) { return v.toText(); }

// None when the variant holds no integer or it lies outside [lo, hi]; 300 for a byte gives none,
// and Invoke then answers DISP_E_TYPEMISMATCH.
template <class T>
std::optional<T> integerArg(const Variant &v, std::int64_t lo, std::int64_t hi)
{
    const auto n = v.toInteger();
    if (!n || *n < lo || *n > hi)
        return std::nullopt;
    return T(*n);
}

// Only an object that answers IListView yields contents; anything else gives null, which the print
// methods take as nothing to print.
const platform::ListContents *listOf(const Variant &v)
{
    if (!v.object())
        return nullptr;
    ComPtr<IListView> list;
    if (FAILED(v.object()->QueryInterface(IListView::iid, list.putVoid())) || !list)
        return nullptr;
    return list->contents();
}

// IDispatch over the embedded description of the interface Itf.
template <class Itf>
class Dispatchable : public ComObject<Itf> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, InterfaceInfo *out) override
    {
        if (!out)
            return E_POINTER;
        if (index != 0)
            return DISP_E_BADINDEX;
        const InterfaceInfo *i = embeddedTypeLibrary().interfaceById(Itf::iid);
        // E_UNEXPECTED when the embedded library does not describe Itf, as happens with an empty
        // library.
        if (!i)
            return E_UNEXPECTED;
        *out = *i;
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID &, const QStringList &names, LCID, QList<DISPID> *ids) override
    {
        const InterfaceInfo *i = embeddedTypeLibrary().interfaceById(Itf::iid);
        return i ? idsOfNames(*i, names, ids) : E_UNEXPECTED;
    }

protected:
    void *findInterface(const IID &riid) override
    {
        // One pointer, that of Itf, serves all three identities.
        if (riid == IUnknown::iid || riid == IDispatch::iid || riid == Itf::iid)
            return static_cast<Itf *>(this);
        return nullptr;
    }
};

class DLL_Vraagje final : public Dispatchable<_DLL_Vraagje> {
public:
    HRESULT get_VraagGegevens(QString *Titel, QString *Vraag, std::uint8_t *Knop, Variant *Knopopties,
                              std::uint8_t *answer) override
    {
        // All five pointers are required, the answer's included.
        if (!Titel || !Vraag || !Knop || !Knopopties || !answer)
            return E_POINTER;
        try {
            return vraagGegevens(*Titel, *Vraag, *Knop, *Knopopties, answer);
        } catch (...) {
            return DISP_E_EXCEPTION;
        }
    }

    HRESULT Invoke(DISPID member, const IID &, LCID, std::uint16_t flags, QList<Variant> *args, Variant *result) override
    {
        if (member != DISPID_VraagGegevens)
            return DISP_E_MEMBERNOTFOUND;
        // Only a property get or a method call is served; a property put gets
        // DISP_E_MEMBERNOTFOUND.
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
            return DISP_E_MEMBERNOTFOUND;
        // Four arguments: title, question, button and button options; the answer comes back as the
        // result.
        if (!args || args->size() != 4)
            return DISP_E_BADPARAMCOUNT;
        auto titel = textArg(args->at(0));
        auto vraag = textArg(args->at(1));
        auto knop = integerArg<std::uint8_t>(args->at(2), 0, 255);
        if (!titel || !vraag || !knop)
            return DISP_E_TYPEMISMATCH;
        std::uint8_t answer = 0;
        // The button options are passed in place, through their own slot in args.
        const HRESULT hr = get_VraagGegevens(&*titel, &*vraag, &*knop, &(*args)[3], &answer);
        if (SUCCEEDED(hr) && result)
            *result = Variant::fromByte(answer);
        return hr;
    }
};

class DLL_LV_Printer final : public Dispatchable<_DLL_LV_Printer> {
public:
    HRESULT get_Druk(Variant *LView, std::int16_t *All, std::int16_t *Kop, Variant *result) override
    {
        if (!LView || !All || !Kop || !result)
            return E_POINTER;
        *result = Variant();
        const platform::ListContents *list = listOf(*LView);
        // A missing or unusable list is not an error: S_OK with an empty result.
        if (!list)
            return S_OK;
        // Only -1 means all rows, and any other value prints just the selected ones; Invoke turns
        // a nonzero value into -1 before it gets here.
        return guarded([&] { drukListView(platform::print::pagePrinter(), *list, *All == -1, *Kop); });
    }

    HRESULT get_DrukKop(Variant *LView, Variant *result) override
    {
        if (!LView || !result)
            return E_POINTER;
        *result = Variant();
        const platform::ListContents *list = listOf(*LView);
        if (!list)
            return S_OK;
        return guarded([&] { drukKolomKoppen(platform::print::pagePrinter(), *list); });
    }

    HRESULT Invoke(DISPID member, const IID &, LCID, std::uint16_t flags, QList<Variant> *args, Variant *result) override
    {
        if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)))
            return DISP_E_MEMBERNOTFOUND;
        Variant out;
        // Any other member keeps DISP_E_MEMBERNOTFOUND.
        HRESULT hr = DISP_E_MEMBERNOTFOUND;
        if (member == DISPID_Druk) {
            if (!args || args->size() != 3)
                return DISP_E_BADPARAMCOUNT;
            // The full 16-bit range is accepted; kop goes on unchanged.
            auto all = integerArg<std::int16_t>(args->at(1), -32768, 32767);
            auto kop = integerArg<std::int16_t>(args->at(2), -32768, 32767);
            if (!all || !kop)
                return DISP_E_TYPEMISMATCH;
            std::int16_t flag = *all != 0 ? -1 : 0; // a truth value coerces to True (-1) or False
            hr = get_Druk(&(*args)[0], &flag, &*kop, &out);
        } else if (member == DISPID_DrukKop) {
            if (!args || args->size() != 1)
                return DISP_E_BADPARAMCOUNT;
            hr = get_DrukKop(&(*args)[0], &out);
        }
        if (SUCCEEDED(hr) && result)
            *result = out;
        return hr;
    }

private:
    // Only the kind of failure reaches the caller, as an HRESULT; the exception's message is
    // dropped, so a caller such as drukLijst can describe no more than the code.
    template <class F>
    static HRESULT guarded(F &&body)
    {
        try {
            body();
            return S_OK;
        } catch (const ListShapeError &) {
            return E_INVALIDARG;
        } catch (const platform::print::PrintError &) {
            return E_FAIL;
        } catch (...) {
            return DISP_E_EXCEPTION;
        }
    }
};

} // namespace

// A new object on each call; no two callers share one.
ComPtr<_DLL_Vraagje> newQuestion() { return ComPtr<_DLL_Vraagje>::attach(new DLL_Vraagje()); }

ComPtr<_DLL_LV_Printer> newListPrinter() { return ComPtr<_DLL_LV_Printer>::attach(new DLL_LV_Printer()); }

IClassFactory *newClassFactory(const CLSID &clsid)
{
    // With nothrow, running out of memory gives null, just as an unknown CLSID does.
    if (clsid == CLSID_DLL_Vraagje)
        return new (std::nothrow) ClassFactory<DLL_Vraagje>();
    if (clsid == CLSID_DLL_LV_Printer)
        return new (std::nothrow) ClassFactory<DLL_LV_Printer>();
    return nullptr;
}

const TypeLibraryInfo &embeddedTypeLibrary()
{
    // Built once from the parsed resources; a description that cannot be read gives an empty
    // library, and GetTypeInfo and GetIDsOfNames then answer E_UNEXPECTED.
    static const TypeLibraryInfo lib = typeLibraryFrom(resources()).value_or(TypeLibraryInfo());
    return lib;
}

} // namespace quarnx
