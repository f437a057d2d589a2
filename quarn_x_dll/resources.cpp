// The library's resources: version data and type library number 1, readable
// from the file without loading it (platform/com/type_library.h).
#include "platform/com/type_library.h"

// Embeds the version block and type library 1 as JSON under the name quarnx_resources. The libid,
// iids, clsids and dispids repeat the constants in quarn_x_dll.h, and each member's parameters
// follow the order of the matching virtual method, so a change on one side needs the same change
// on the other. Every member is a propget returning HRESULT whose last parameter is the out,
// retval result; the others are in and out, by reference. VraagGegevens and DrukKop share dispid
// 0x68030000 but sit on different interfaces. The classes array lists both creatable classes with
// their default interfaces.
PLATORIX_EMBED_RESOURCES(quarnx_resources, R"json({
 "VERSION": {
  "FileVersion": "1.00",
  "ProductVersion": "1.00",
  "OLESelfRegister": "",
  "CompanyName": "Quarn",
  "ProductName": "Quarn_X_DLL",
  "InternalName": "Quarn_X_DLL",
  "OriginalFilename": "libquarn_x_dll.so"
 },
 "TYPELIB": {
  "1": {
   "name": "Quarn_X_DLL",
   "libid": "{EEBDB9CC-0DFF-4ECB-9F6F-B10BCF30DD26}",
   "version": "18.0",
   "lcid": 1033,
   "imports": ["stdole2"],
   "interfaces": [
    {
     "name": "_DLL_Vraagje",
     "iid": "{D2AE24FA-67DC-4FAF-9C5D-127E24FA6187}",
     "version": "1.0",
     "base": "IDispatch",
     "flags": ["hidden", "dual", "nonextensible", "oleautomation"],
     "members": [
      {"name": "VraagGegevens", "dispid": "0x68030000", "kind": "propget", "result": "HRESULT", "params": [
       {"name": "Titel", "type": "BSTR", "flags": ["in", "out"]},
       {"name": "Vraag", "type": "BSTR", "flags": ["in", "out"]},
       {"name": "Knop", "type": "unsigned char", "flags": ["in", "out"]},
       {"name": "Knopopties", "type": "VARIANT", "flags": ["in", "out"]},
       {"name": "result", "type": "unsigned char", "flags": ["out", "retval"]}]}
     ]
    },
    {
     "name": "_DLL_LV_Printer",
     "iid": "{624BDC1F-3132-481B-88FC-D7EEEF890592}",
     "version": "1.0",
     "base": "IDispatch",
     "flags": ["hidden", "dual", "nonextensible", "oleautomation"],
     "members": [
      {"name": "Druk", "dispid": "0x68030001", "kind": "propget", "result": "HRESULT", "params": [
       {"name": "LView", "type": "VARIANT", "flags": ["in", "out"]},
       {"name": "All", "type": "VARIANT_BOOL", "flags": ["in", "out"]},
       {"name": "Kop", "type": "short", "flags": ["in", "out"]},
       {"name": "result", "type": "VARIANT", "flags": ["out", "retval"]}]},
      {"name": "DrukKop", "dispid": "0x68030000", "kind": "propget", "result": "HRESULT", "params": [
       {"name": "LView", "type": "VARIANT", "flags": ["in", "out"]},
       {"name": "result", "type": "VARIANT", "flags": ["out", "retval"]}]}
     ]
    }
   ],
   "classes": [
    {"name": "DLL_Vraagje", "clsid": "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}", "defaultInterface": "_DLL_Vraagje", "flags": ["creatable"]},
    {"name": "DLL_LV_Printer", "clsid": "{0C66765F-CC82-44AC-922A-97D93B79632B}", "defaultInterface": "_DLL_LV_Printer", "flags": ["creatable"]}
   ]
  }
 }
})json");
