// Hosting our own control object (MorvantixScannerControl.dll), registered in the test prefix as
// an installation registers it: created by its class, its event interface found through its class
// information, events connected, members answering through COposScanner; and, unregistered, a
// creation failure that comes back as the HRESULT.
#include "control_object/MorvantixScannerControl_i.h"
#include "opos_client/ControlHost.h"
#include "platform/com/ComApartment.h"
#include "platform/com/testing/ComTestSupport.h"

#include <gtest/gtest.h>

namespace opos_client {
namespace {

class NoEvents final : public ScannerEvents {
public:
    void OnDataEvent(long) override {}
    void OnDirectIOEvent(long, long&, std::wstring_view) override {}
    void OnErrorEvent(long, long, long, long&) override {}
    void OnStatusUpdateEvent(long) override {}
};

HRESULT CallControlExport(const char* name) {
    const std::wstring path = platform::com::testing::WinePath(MORVANTIX_CONTROL_DLL);
    HMODULE module = ::LoadLibraryW(path.c_str());  // kept loaded: objects of it may still live
    if (!module) return HRESULT_FROM_WIN32(::GetLastError());
    auto function = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
    return function ? function() : E_NOTIMPL;
}

class RealControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(apartment_.Result()));
        ASSERT_EQ(CallControlExport("DllRegisterServer"), S_OK);
    }
    void TearDown() override { EXPECT_EQ(CallControlExport("DllUnregisterServer"), S_OK); }

    platform::com::ComApartment apartment_;
    NoEvents events_;
};

TEST_F(RealControl, IsHostedByItsClassWithItsEventsConnected) {
    ControlHost host;  // the system factory: CoCreateInstance of the OPOS Scanner class
    ASSERT_EQ(host.Create(nullptr, events_), S_OK);
    EXPECT_TRUE(host.IsConnected());
    EXPECT_TRUE(IsEqualIID(host.EventInterface(), DIID__IOPOSScannerEvents));

    COposScanner& scanner = host.Scanner();
    EXPECT_EQ(scanner.GetState(), 1);                 // OPOS_S_CLOSED
    EXPECT_EQ(scanner.Open(L"NoSuchScannerForHosting"), 109);  // OPOS_E_NOEXIST
    EXPECT_EQ(scanner.GetResultCode(), 109);
    EXPECT_EQ(scanner.GetControlObjectVersion(), 1014000);
    EXPECT_EQ(scanner.GetClaimed(), 0);
    host.Destroy();
    EXPECT_FALSE(host.Scanner().IsAttached());
}

TEST_F(RealControl, AnUnregisteredControlIsACreationFailureWithItsHresult) {
    ASSERT_EQ(CallControlExport("DllUnregisterServer"), S_OK);
    ControlHost host;
    EXPECT_EQ(host.Create(nullptr, events_), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(host.Scanner().IsAttached());
    ASSERT_EQ(CallControlExport("DllRegisterServer"), S_OK);  // for TearDown
}

}  // namespace
}  // namespace opos_client
