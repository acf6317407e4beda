// The environment every control test runs in: a single-threaded apartment on the test thread
// (the control's creating thread), both DLLs registered, "MorvantixScanner" installed with
// install\add-device.cmd, and the test's own service object installed under its device names.
#pragma once

#include "control_object/tests/ControlTestSupport.h"
#include "platform/com/ComApartment.h"

#include <gtest/gtest.h>

#include <memory>

namespace control_testing {

class ControlEnvironment : public testing::Environment {
public:
    static constexpr const wchar_t* kDevice = L"MorvantixScanner";
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<platform::com::ComApartment> apartment_;
    std::unique_ptr<FakeServiceObjectInstallation> fakes_;
};

}  // namespace control_testing
