/*
 * Brackets the whole test run. The apartment is entered first and left last, DLL registration and
 * device installation lie inside it, and the fake service object's installation is innermost, so
 * teardown undoes the steps in reverse. GoogleTest owns the environment that main hands it and
 * deletes it.
 */
#include "control_object/tests/ControlTestMain.h"

namespace control_testing {

void ControlEnvironment::SetUp() {
    apartment_ = std::make_unique<platform::com::ComApartment>();
    ASSERT_EQ(CallExport(SoDllPath(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(CallExport(ControlDllPath(), "DllRegisterServer"), S_OK);
    ASSERT_EQ(RunInstallScript(L"add-device.cmd", kDevice), 0);
    fakes_ = std::make_unique<FakeServiceObjectInstallation>();
}

void ControlEnvironment::TearDown() {
    fakes_.reset();
    EXPECT_EQ(RunInstallScript(L"remove-device.cmd", kDevice), 0);
    EXPECT_EQ(CallExport(ControlDllPath(), "DllUnregisterServer"), S_OK);
    EXPECT_EQ(CallExport(SoDllPath(), "DllUnregisterServer"), S_OK);
    apartment_.reset();
}

}  // namespace control_testing

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new control_testing::ControlEnvironment());
    return RUN_ALL_TESTS();
}
