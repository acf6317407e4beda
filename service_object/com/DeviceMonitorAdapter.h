// The claim's hot-plug monitor on Windows: the device monitor of the HID interface class for the
// scanner's IDs, through the HID table the scanner is reached through, its window made with this
// module's instance handle.
#pragma once

#include "platform/hid/HidApi.h"
#include "service_object/claim/HotPlugMonitor.h"

#include <windows.h>

#include <cstdint>
#include <memory>

std::unique_ptr<HotPlugMonitor> CreateDeviceMonitor(const platform::hid::HidApi& api, HINSTANCE module,
                                                    uint32_t vendorId, uint32_t productId);
