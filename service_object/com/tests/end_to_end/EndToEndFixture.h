// The whole stack end to end, as a POS application meets it: MorvantixOposSO.dll and our control
// object registered in this Wine prefix, the device name "MorvantixScanner" installed, the
// process's HID settings pointed at the virtual backend with this program's own vendor and
// product ID, and MorvantixVirtualScanner.exe as a child process publishing the scanner.
//
// Use: a test program is made with morvantix_end_to_end_test(NAME VENDOR C6E5 PRODUCT 0E05
// SOURCES MyTest.cpp) (service_object/com/tests/end_to_end/CMakeLists.txt), which adds
// EndToEndMain.cpp and the registry lock; its tests derive from EndToEndTest:
//   TEST_F(EndToEndTest, ...) { ASSERT_EQ(app.OpenClaimEnable(), 0); Scan({"110ABC"}); app.WaitForEvents(1); }
#pragma once

#include "platform/com/ComApartment.h"
#include "service_object/com/tests/end_to_end/PosApplication.h"
#include "service_object/com/tests/end_to_end/StackInstallation.h"
#include "virtual_scanner/VirtualScannerProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace end_to_end {

// This program's IDs as the virtual scanner's options take them ("C6E0"): defined by
// EndToEndMain.cpp from the program's E2E_VENDOR_ID and E2E_PRODUCT_ID.
std::wstring VendorId();
std::wstring ProductId();

// One of several identical scanners: the scanner program with this program's IDs, a serial
// number and an instance ID of its own; nullptr (and a test failure) when it does not start.
std::unique_ptr<virtual_scanner::VirtualScannerProcess> StartIdenticalScanner(const std::wstring& serial,
                                                                             const std::wstring& instance);

// The device information the scanner program is started with unless a test says otherwise.
constexpr const char* kModel = "MX-E2E";

// Registers and installs everything once for the test program (see above); undoes it at the end.
class StackEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<platform::com::ComApartment> apartment_;  // single-threaded, on the test thread
    std::unique_ptr<StackInstallation> installation_;
};

class EndToEndTest : public testing::Test {
protected:
    // Starts the scanner program (this program's IDs, model kModel, then ExtraScannerOptions).
    void SetUp() override;
    void TearDown() override;
    virtual std::vector<std::wstring> ExtraScannerOptions() const { return {}; }

    // One command to the scanner program; its answer line ("ok", "ok VALUE", "error: ...").
    std::string Scanner(const std::string& command);
    // "scan <text>" for each text; true when every one was sent.
    bool Scan(const std::vector<std::string>& texts);

    // DllCanUnloadNow of the service object's DLL in this process (S_FALSE while anything of it lives).
    static HRESULT ServiceObjectCanUnloadNow();

    std::unique_ptr<virtual_scanner::VirtualScannerProcess> scanner;
    PosApplication app;
};

}  // namespace end_to_end
