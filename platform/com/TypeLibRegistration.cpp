/*
 * Loads the type library out of a module file and adds it to or removes it from the registry,
 * machine-wide or for the current user. Both directions load the library first, because its own
 * attributes supply the GUID and version to act on. The per-user functions are looked up at run
 * time, and where one is absent the machine-wide function is called instead.
 */
#include "platform/com/TypeLibRegistration.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/InstallOptions.h"
#include "platform/win/UniqueHandle.h"

#include <oleauto.h>

#include <cwchar>

namespace platform::com {

namespace {

using RegisterForUserFunction = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUserFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

template <typename Function>
Function OleAutomationFunction(const char* name) {
    // GetModuleHandleW neither loads the DLL nor adds a reference, so nothing has to be freed; a
    // DLL that is not loaded gives a null function.
    HMODULE oleaut = ::GetModuleHandleW(L"OLEAUT32.DLL");
    FARPROC found = oleaut ? ::GetProcAddress(oleaut, name) : nullptr;
    // The step through void (*)() keeps compilers from warning about a cast between unrelated
    // function types.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

bool IsVersionRegistered(const TLIBATTR& attributes) {
    wchar_t guid[64] = {};
    if (!::StringFromGUID2(attributes.guid, guid, 64)) return false;
    wchar_t path[128];
    // Both version numbers are written in hexadecimal, as the TypeLib key names them: version 1.10
    // is looked up as "1.a".
    std::swprintf(path, 128, L"TypeLib\\%ls\\%x.%x", guid, attributes.wMajorVerNum, attributes.wMinorVerNum);
    platform::win::UniqueRegKey key;
    return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser) {
    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads without registering, which leaves the choice of scope to the code below.
    HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;

    UniqueBstr helpFile;
    std::wstring helpDirectory;
    // Member -1 asks for the documentation of the library itself. Help is optional: a failure here
    // only leaves the directory empty, which is passed on as null.
    if (SUCCEEDED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.Put())) && !helpFile.View().empty())
        helpDirectory = HelpDirectoryOf(helpFile.View());
    OLECHAR* helpArgument = helpDirectory.empty() ? nullptr : helpDirectory.data();
    std::wstring path = modulePath;

    if (perUser) {
        if (auto registerForUser = OleAutomationFunction<RegisterForUserFunction>("RegisterTypeLibForUser"))
            return registerForUser(library.Get(), path.data(), helpArgument);
    }
    return ::RegisterTypeLib(library.Get(), path.data(), helpArgument);
}

HRESULT UnregisterTypeLibrary(const std::wstring& modulePath, bool perUser) {
    ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    if (FAILED(hr = library->GetLibAttr(&attributes))) return hr;
    // Copied because ReleaseTLibAttr frees the structure, while its fields are needed until the
    // end.
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);

    if (perUser) {
        if (auto unregisterForUser = OleAutomationFunction<UnregisterForUserFunction>("UnRegisterTypeLibForUser"))
            hr = unregisterForUser(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
        else
            hr = ::UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    } else {
        hr = ::UnRegisterTypeLib(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
    }
    // Unregistering twice is not a failure: nothing of the library is left to remove.
    if (FAILED(hr) && !IsVersionRegistered(copy)) return S_OK;
    return hr;
}

}  // namespace platform::com
