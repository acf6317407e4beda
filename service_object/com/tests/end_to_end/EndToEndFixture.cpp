#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include "platform/com/testing/ComTestSupport.h"

namespace end_to_end {

namespace {

const wchar_t* const kDeviceKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\Scanner\\MorvantixScanner";
const wchar_t* const kProgId = L"Morvantix.OPOS.ScannerSO";

HRESULT CallExport(const std::wstring& dll, const char* name) {
    HMODULE module = ::LoadLibraryW(dll.c_str());  // kept loaded: objects of it may still live
    if (!module) return HRESULT_FROM_WIN32(::GetLastError());
    auto function = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    return function ? function() : E_NOTIMPL;
}

std::wstring SoDll() { return platform::com::testing::WinePath(MORVANTIX_SO_DLL); }
std::wstring ControlDll() { return platform::com::testing::WinePath(MORVANTIX_CONTROL_DLL); }

}  // namespace

void StackEnvironment::SetUp() {
    // Read by the service object on its first claim; the scanner program inherits them too.
    ::SetEnvironmentVariableW(L"MORVANTIX_HID_BACKEND", L"virtual");
    ::SetEnvironmentVariableW(L"MORVANTIX_VENDOR_ID", VendorId().c_str());
    ::SetEnvironmentVariableW(L"MORVANTIX_PRODUCT_ID", ProductId().c_str());
    apartment_ = std::make_unique<platform::com::ComApartment>();
    ASSERT_TRUE(SUCCEEDED(apartment_->Result()));
    ASSERT_EQ(CallExport(SoDll(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallExport(ControlDll(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kDeviceKey, nullptr, REG_SZ, kProgId,
                                static_cast<DWORD>((wcslen(kProgId) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void StackEnvironment::TearDown() {
    platform::com::testing::DeleteKeyTree(HKEY_LOCAL_MACHINE, kDeviceKey);
    EXPECT_EQ(CallExport(ControlDll(), "DllUnregisterServer"), S_OK);
    EXPECT_EQ(CallExport(SoDll(), "DllUnregisterServer"), S_OK);
    apartment_.reset();
}

void EndToEndTest::SetUp() {
    ASSERT_TRUE(app.Created()) << "OPOS.Scanner cannot be created";
    std::vector<std::wstring> options = {L"--vid", VendorId(), L"--pid", ProductId(), L"--model",
                                         std::wstring(kModel, kModel + strlen(kModel))};
    for (const std::wstring& option : ExtraScannerOptions()) options.push_back(option);
    std::string why;
    scanner = virtual_scanner::VirtualScannerProcess::Start(options, &why);
    ASSERT_TRUE(scanner) << why;
}

void EndToEndTest::TearDown() {
    app.Close();
    scanner.reset();
}

std::string EndToEndTest::Scanner(const std::string& command) { return scanner->Command(command); }

bool EndToEndTest::Scan(const std::vector<std::string>& texts) {
    bool all = true;
    for (const std::string& text : texts) {
        const std::string answer = Scanner("scan " + text);
        EXPECT_EQ(answer, "ok") << "scan " << text;
        all = all && answer == "ok";
    }
    return all;
}

HRESULT EndToEndTest::ServiceObjectCanUnloadNow() {
    HMODULE module = ::GetModuleHandleW(L"MorvantixOposSO.dll");
    if (!module) return E_FAIL;
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload ? canUnload() : E_NOTIMPL;
}

}  // namespace end_to_end
