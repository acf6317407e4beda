/*
 * Describes the control DLL's one COM class and guards its registration. Registering and
 * unregistering both first ask IsOposScannerHeldByAnotherFile, which reads the class's server path
 * and the ProgID through ReadForCheck, and go on to the ComModule work only when the answer is a
 * clear no. A read error stops either of them before anything is changed.
 */
#include "control_object/ScannerControlModule.h"

#include "control_object/ControlIds.h"
#include "control_object/MorvantixScannerControl_i.h"
#include "control_object/ScannerControl.h"
#include "control_object/ServiceCallRelay.h"
#include "platform/com/ClassFactory.h"
#include "platform/win/RegistryValues.h"
#include "platform/win/UniqueHandle.h"

#include <cwctype>
#include <optional>
#include <string_view>

namespace {

const platform::com::ClassEntry kClasses[] = {
    {&CLSID_OPOSScanner, &platform::com::ClassFactory<ScannerControl>::GetClassObject, IDR_OPOSSCANNER},
};

const platform::com::ModuleDescription kDescription = {nullptr, 0, kClasses, sizeof kClasses / sizeof kClasses[0]};

// Reads the default value of a key under HKCR for the check below: text empty when there is
// none; false (with why set) when it cannot be read, and then nothing is known of its owner.
bool ReadForCheck(const std::wstring& path, std::optional<std::wstring>& text, HRESULT& why) {
    std::wstring value;
    const LONG result = platform::win::ReadRegistryString(HKEY_CLASSES_ROOT, path.c_str(), nullptr, value);
    if (result == ERROR_FILE_NOT_FOUND) {
        text.reset();
        return true;
    }
    if (result != ERROR_SUCCESS) {
        why = HRESULT_FROM_WIN32(result);
        return false;
    }
    text = std::move(value);
    return true;
}

// Reduces a server path to a bare lower-case file name, so that folder, case and closing quotes do
// not count in the comparison: "C:\Pos\Scan.OCX" in quotes loses its last quote, then all up to
// the last backslash, and gives scan.ocx.
std::wstring FileNameOf(std::wstring_view path) {
    while (!path.empty() && (path.back() == L'"' || path.back() == L' ')) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

// The braced form takes 38 characters and a NUL, so 64 is ample; the braces belong to the key name
// under CLSID.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return text;
}

}  // namespace

ScannerControlModule scannerControlModule;  // the DLL's one module object

ScannerControlModule::ScannerControlModule() noexcept : ComModule(kDescription) {}

// held means something only when S_OK is returned, as an error can come after it was already set.
HRESULT IsOposScannerHeldByAnotherFile(const std::wstring& ourModulePath, bool& held) {
    held = false;
    const std::wstring classKey = L"CLSID\\" + GuidText(CLSID_OPOSScanner);
    std::optional<std::wstring> text;
    HRESULT why = S_OK;
    if (!ReadForCheck(classKey + L"\\InprocServer32", text, why)) return why;
    if (text) {
        if (FileNameOf(*text) != FileNameOf(ourModulePath)) held = true;
    } else {
        // Looked at only when there is no in-process entry; a local server counts as another file
        // whatever its name.
        if (!ReadForCheck(classKey + L"\\LocalServer32", text, why)) return why;
        if (text) held = true;
    }
    if (!ReadForCheck(L"OPOS.Scanner\\CLSID", text, why)) return why;
    if (text) {
        CLSID registered{};
        // Text that is no CLSID cannot be ours, so it counts as held too.
        if (FAILED(::CLSIDFromString(text->c_str(), &registered)) || !IsEqualCLSID(registered, CLSID_OPOSScanner))
            held = true;
    }
    return S_OK;
}

HRESULT ScannerControlModule::RegisterServer() noexcept {
    bool held = false;
    const HRESULT checked = IsOposScannerHeldByAnotherFile(platform::com::ModuleFilePath(Instance()), held);
    if (FAILED(checked)) return checked;
    if (held) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    return ComModule::RegisterServer();
}

HRESULT ScannerControlModule::UnregisterServer() noexcept {
    bool held = false;
    const HRESULT checked = IsOposScannerHeldByAnotherFile(platform::com::ModuleFilePath(Instance()), held);
    if (FAILED(checked)) return checked;
    // S_FALSE is a success code, so an uninstaller does not fail over a registration it must leave
    // in place.
    if (held) return S_FALSE;
    return ComModule::UnregisterServer();
}

// The instance has to be the one the relay registered the class with, since a window class is
// found by name and instance together.
void ScannerControlModule::Unload() noexcept { ServiceCallRelay::UnregisterWindowClass(Instance()); }
