/*
 * Sets up the stack on two levels: COM and the installation once per test program, and a scanner
 * process with an application for each test. The environment has to succeed first, since the
 * application object can be created only when its class is registered. Tests then drive the
 * scanner through text commands and watch the application for what arrives.
 */
#include "service_object/com/tests/end_to_end/EndToEndFixture.h"

#include "platform/com/testing/ComTestSupport.h"

namespace end_to_end {

void StackEnvironment::SetUp() {
    apartment_ = std::make_unique<platform::com::ComApartment>();
    ASSERT_TRUE(SUCCEEDED(apartment_->Result()));
    installation_ = std::make_unique<StackInstallation>(VendorId(), ProductId());
    ASSERT_TRUE(installation_->Installed()) << installation_->Why();
}

void StackEnvironment::TearDown() {
    std::string why;
    // The installation is null when SetUp stopped at the apartment check. The resets below run in
    // reverse order of creation, so COM outlasts the installation.
    if (installation_) {
        EXPECT_TRUE(installation_->Uninstall(&why)) << why;
    }
    installation_.reset();
    apartment_.reset();
}

void EndToEndTest::SetUp() {
    ASSERT_TRUE(app.Created()) << "OPOS.Scanner cannot be created";
    std::vector<std::wstring> options = {L"--vid", VendorId(), L"--pid", ProductId(), L"--model",
                                         std::wstring(kModel, kModel + strlen(kModel))};
    // Extra options go behind the standard ones, leaving the IDs and the model in place.
    for (const std::wstring& option : ExtraScannerOptions()) options.push_back(option);
    std::string why;
    scanner = virtual_scanner::VirtualScannerProcess::Start(options, &why);
    ASSERT_TRUE(scanner) << why;
}

// Closes the application while the scanner process still exists, then ends the process. This also
// runs after a failed SetUp, when `scanner` may be null.
void EndToEndTest::TearDown() {
    app.Close();
    scanner.reset();
}

std::string EndToEndTest::Scanner(const std::string& command) { return scanner->Command(command); }

// A refused text does not stop the rest: each one is sent and each failure is recorded. An empty
// list gives true.
bool EndToEndTest::Scan(const std::vector<std::string>& texts) {
    bool all = true;
    for (const std::string& text : texts) {
        const std::string answer = Scanner("scan " + text);
        EXPECT_EQ(answer, "ok") << "scan " << text;
        all = all && answer == "ok";
    }
    return all;
}

// GetModuleHandleW neither loads the DLL nor adds a reference, so asking does not change the
// answer. E_FAIL means the DLL is not loaded, E_NOTIMPL that the export was not found.
HRESULT EndToEndTest::ServiceObjectCanUnloadNow() {
    HMODULE module = ::GetModuleHandleW(L"MorvantixOposSO.dll");
    if (!module) return E_FAIL;
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, "DllCanUnloadNow")));
    return canUnload ? canUnload() : E_NOTIMPL;
}

std::unique_ptr<virtual_scanner::VirtualScannerProcess> StartIdenticalScanner(const std::wstring& serial,
                                                                             const std::wstring& instance) {
    std::string why;
    auto scanner = virtual_scanner::VirtualScannerProcess::Start(
        {L"--vid", VendorId(), L"--pid", ProductId(), L"--serial", serial, L"--instance", instance}, &why);
    // A fatal assertion cannot be used in a function that returns a value, so callers must check
    // for null themselves.
    EXPECT_TRUE(scanner) << why;
    return scanner;
}

}  // namespace end_to_end
