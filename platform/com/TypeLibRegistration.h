// Registration of the type library embedded in a module file (TYPELIB resource 1), machine-wide
// or for the current user. The per-user functions are looked up by name in OLEAUT32.DLL:
// not every SDK declares them.
#pragma once

#include <windows.h>

#include <string>

namespace platform::com {

HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser);

// Unregisters with the GUID, version, locale and system kind that the library itself names.
// A library that is not registered (no TypeLib entry for its version) counts as done.
HRESULT UnregisterTypeLibrary(const std::wstring& modulePath, bool perUser);

}  // namespace platform::com
