#include <gtest/gtest.h>

#include "device/tests/win/VirtualDevices.h"

// Every test of the device stack works against the virtual table, unless it installs another.
static ::testing::Environment* const kVirtualBackend =
    ::testing::AddGlobalTestEnvironment(new DeviceTesting::VirtualBackend);
