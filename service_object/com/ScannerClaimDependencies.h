// What the service object's claim is built from on Windows: the Morvantix scanner its device
// name's settings select, read as each claim begins, the device monitor on a window of this module, a wait for the
// event thread that keeps handling the messages sent to the caller's thread (our control
// object raises its events there synchronously), and the module lock each event thread holds
// until it has ended.
#pragma once

#include "service_object/claim/ClaimDependencies.h"

#include <windows.h>

#include <functional>
#include <string_view>

ClaimDependencies ScannerClaimDependencies(
    HINSTANCE module, std::function<void(std::u16string_view name, std::u16string_view description)> storeDeviceTexts);
