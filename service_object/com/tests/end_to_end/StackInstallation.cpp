/*
 * Puts the scanner stack on the machine for one program and takes it off again. The constructor
 * writes the machine setting, then the process's environment, then calls each DLL's own
 * registration export, and enters the device name last; the first failing step ends it and leaves
 * its text in why_. Uninstall() removes the registry entries and calls the matching unregistration
 * exports, control first. Both work on HKEY_LOCAL_MACHINE, so the process needs the right to write
 * there.
 */
#include "service_object/com/tests/end_to_end/StackInstallation.h"

#include "platform/com/testing/ComTestSupport.h"
#include "platform/win/UniqueHandle.h"
#include "settings/KitKeys.h"

#include <windows.h>

#include <cstdio>

namespace end_to_end {

namespace {

const wchar_t* const kDeviceKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner\\MorvantixScanner";
const wchar_t* const kProgId = L"Morvantix.OPOS.ScannerSO";
const wchar_t* const kSettingsKey = settings::kMachineSettingsKey;
const wchar_t* const kAllowTestOverrides = L"AllowTestOverrides";

// Runs a parameterless export such as DllRegisterServer inside this process. A DLL that does not
// load gives the Win32 error as an HRESULT, and a missing export gives E_NOTIMPL, so callers have
// one result to check. The cast by way of void (*)() avoids compiler warnings about incompatible
// function types.
HRESULT CallExport(const std::wstring& dll, const char* name) {
    HMODULE module = ::LoadLibraryW(dll.c_str());  // kept loaded: objects of it may still live
    if (!module) return HRESULT_FROM_WIN32(::GetLastError());
    auto function = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    return function ? function() : E_NOTIMPL;
}

std::wstring SoDll() { return platform::com::testing::WinePath(MORVANTIX_SO_DLL); }
std::wstring ControlDll() { return platform::com::testing::WinePath(MORVANTIX_CONTROL_DLL); }

// Takes HRESULT and LSTATUS alike, both printed as eight hex digits: status 5 becomes "allowing
// test overrides failed (0x00000005)".
std::string Failed(const char* step, long code) {
    char text[160];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", step, static_cast<unsigned long>(code));
    return text;
}

// The machine's settings are read in the one view that both bitnesses read.
LSTATUS SetAllowTestOverrides() {
    platform::win::UniqueRegKey key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0,
                                       KEY_SET_VALUE | settings::kSettingsView, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    const DWORD allow = 1;
    return ::RegSetValueExW(key.get(), kAllowTestOverrides, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&allow),
                            sizeof allow);
}

// Asks only whether the value exists; its type and data are not requested.
bool AllowTestOverridesSet() {
    platform::win::UniqueRegKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE | settings::kSettingsView,
                           key.put()) == ERROR_SUCCESS &&
           ::RegQueryValueExW(key.get(), kAllowTestOverrides, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void ClearAllowTestOverrides() {
    platform::win::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_SET_VALUE | settings::kSettingsView, key.put()) ==
        ERROR_SUCCESS)
        ::RegDeleteValueW(key.get(), kAllowTestOverrides);
}

}  // namespace

// A failed step does not roll back the earlier ones here. The destructor does that, since it runs
// Uninstall() even when Installed() is false.
StackInstallation::StackInstallation(const std::wstring& vendorId, const std::wstring& productId) {
    // This prefix is a test machine: its administrator lets the environment choose the virtual
    // backend (kept where it was allowed before, taken back on uninstall where it was not).
    allowedBefore_ = AllowTestOverridesSet();
    // Must follow the query above, which would otherwise find the value written here and
    // Uninstall() would never remove it.
    if (const LSTATUS status = SetAllowTestOverrides(); status != ERROR_SUCCESS) {
        why_ = Failed("allowing test overrides", status);
        return;
    }
    // Read by the service object on its first claim; the scanner program inherits them too.
    ::SetEnvironmentVariableW(L"MORVANTIX_HID_BACKEND", L"virtual");
    ::SetEnvironmentVariableW(L"MORVANTIX_VENDOR_ID", vendorId.c_str());
    ::SetEnvironmentVariableW(L"MORVANTIX_PRODUCT_ID", productId.c_str());
    if (HRESULT hr = CallExport(SoDll(), "DllRegisterServer"); hr != S_OK) {
        why_ = Failed("registering MorvantixOposSO.dll", hr);
        return;
    }
    if (HRESULT hr = CallExport(ControlDll(), "DllRegisterServer"); hr != S_OK) {
        why_ = Failed("registering MorvantixScannerControl.dll", hr);
        return;
    }
    // Creates the key if needed and sets its default value. The size is in bytes with the
    // terminator: 24 characters plus one, times 2, is 50.
    const LSTATUS status = ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kDeviceKey, nullptr, REG_SZ, kProgId,
                                             static_cast<DWORD>((wcslen(kProgId) + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) why_ = Failed("installing the device name", status);
}

StackInstallation::~StackInstallation() { Uninstall(); }

bool StackInstallation::Uninstall(std::string* why) {
    if (uninstalled_) return true;
    // Set before the steps run, so that the destructor does not repeat them after an explicit
    // call. A later call returns true and leaves *why untouched.
    uninstalled_ = true;
    platform::com::testing::DeleteKeyTree(HKEY_LOCAL_MACHINE, kDeviceKey);
    if (!allowedBefore_) ClearAllowTestOverrides();
    std::string failure;
    // Both DLLs are tried even if the first fails; when both fail, the text of the second is the
    // one reported.
    if (HRESULT hr = CallExport(ControlDll(), "DllUnregisterServer"); hr != S_OK)
        failure = Failed("unregistering MorvantixScannerControl.dll", hr);
    if (HRESULT hr = CallExport(SoDll(), "DllUnregisterServer"); hr != S_OK)
        failure = Failed("unregistering MorvantixOposSO.dll", hr);
    if (why) *why = failure;
    return failure.empty();
}

}  // namespace end_to_end
