#pragma once
// The library's two classes and what its entry points need of them.

#include "platform/com/object.h"
#include "platform/com/type_library.h"
#include "quarn_x_dll/quarn_x_dll.h"

namespace quarnx {

// New objects made inside the library itself (as its test window does).
platform::com::ComPtr<_DLL_Vraagje> newQuestion();
platform::com::ComPtr<_DLL_LV_Printer> newListPrinter();

// The class factory for a class identifier; nullptr for a foreign class.
platform::com::IClassFactory *newClassFactory(const CLSID &clsid);

// The type library embedded in this library.
const platform::com::TypeLibraryInfo &embeddedTypeLibrary();

} // namespace quarnx
