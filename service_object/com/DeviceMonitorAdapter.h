// The claim's hot-plug monitor on Windows: the device monitor of the claimed scanner's HID
// interface class and IDs, its window made with this module's instance handle.
#pragma once

#include "device/MorvanDevice.h"
#include "service_object/claim/HotPlugMonitor.h"

#include <windows.h>

#include <memory>

// The monitor for an opened scanner, from the device information of the HID connection that
// its block connection wraps; nullptr when the scanner has no such connection (then the claim
// goes on without hot-plug handling).
std::unique_ptr<HotPlugMonitor> CreateDeviceMonitorFor(HINSTANCE module, MorvanHardware::MorvanDevice& scanner);
