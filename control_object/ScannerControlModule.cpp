#include "control_object/ScannerControlModule.h"

#include "control_object/ControlIds.h"
#include "control_object/MorvantixScannerControl_i.h"
#include "control_object/ScannerControl.h"
#include "platform/com/ClassFactory.h"
#include "platform/win/UniqueHandle.h"

#include <cwctype>
#include <optional>
#include <string_view>

namespace {

const platform::com::ClassEntry kClasses[] = {
    {&CLSID_OPOSScanner, &platform::com::ClassFactory<ScannerControl>::GetClassObject, IDR_OPOSSCANNER},
};

const platform::com::ModuleDescription kDescription = {nullptr, 0, kClasses, sizeof kClasses / sizeof kClasses[0]};

std::optional<std::wstring> ReadDefault(const std::wstring& path) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                       buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

std::wstring FileNameOf(std::wstring_view path) {
    while (!path.empty() && (path.back() == L'"' || path.back() == L' ')) path.remove_suffix(1);
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

std::wstring GuidText(const GUID& guid) {
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return text;
}

}  // namespace

ScannerControlModule scannerControlModule;

ScannerControlModule::ScannerControlModule() noexcept : ComModule(kDescription) {}

bool IsOposScannerHeldByAnotherFile(const std::wstring& ourModulePath) {
    const std::wstring classKey = L"CLSID\\" + GuidText(CLSID_OPOSScanner);
    if (auto server = ReadDefault(classKey + L"\\InprocServer32")) {
        if (FileNameOf(*server) != FileNameOf(ourModulePath)) return true;
    } else if (ReadDefault(classKey + L"\\LocalServer32")) {
        return true;
    }
    if (auto clsid = ReadDefault(L"OPOS.Scanner\\CLSID")) {
        CLSID registered{};
        if (FAILED(::CLSIDFromString(clsid->c_str(), &registered)) || !IsEqualCLSID(registered, CLSID_OPOSScanner))
            return true;
    }
    return false;
}

HRESULT ScannerControlModule::RegisterServer() noexcept {
    if (IsOposScannerHeldByAnotherFile(platform::com::ModuleFilePath(Instance())))
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    return ComModule::RegisterServer();
}

HRESULT ScannerControlModule::UnregisterServer() noexcept {
    if (IsOposScannerHeldByAnotherFile(platform::com::ModuleFilePath(Instance()))) return S_FALSE;
    return ComModule::UnregisterServer();
}
