/*
 * Lists the interfaces of one class through SetupAPI and hands back, one per call, the paths that
 * pass the filter. The constructor takes the set of devices present at that moment, and each Next
 * resumes in it at position_, so a device plugged in later needs a new object. An entry whose
 * details cannot be read is skipped and does not end the walk.
 */
#include "device/win/FilterList.h"

#include <vector>

#include "device/HidPaths.h"

namespace UsbDevice {

FilterList::FilterList(const platform::hid::HidApi& api, const GUID& interfaceClass, std::wstring filter)
    : api_(api),
      interfaceClass_(interfaceClass),
      deviceSet_(api_, api_.SetupDiGetClassDevsW(&interfaceClass_, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)),
      filter_(std::move(filter)) {}

bool FilterList::Next(std::wstring& path) {
    if (!deviceSet_.valid()) return false;
    for (;; ++position_) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!api_.SetupDiEnumDeviceInterfaces(deviceSet_.get(), nullptr, &interfaceClass_, position_, &interfaceData)) {
            // ERROR_NO_MORE_ITEMS, or the set cannot be walked at all.
            return false;
        }
        DWORD required = 0;
        api_.SetupDiGetDeviceInterfaceDetailW(deviceSet_.get(), &interfaceData, nullptr, 0, &required, nullptr);
        // The call above only asks for the size and is expected to fail, so required is tested in
        // place of its result. A smaller size would leave no room for the structure laid over the
        // block.
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<uint8_t> block(required, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (!api_.SetupDiGetDeviceInterfaceDetailW(deviceSet_.get(), &interfaceData, detail, required, nullptr,
                                                   &deviceData)) {
            continue;
        }
        // The path is terminated inside the block; never read past it.
        const size_t maxChars = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
        const std::wstring candidate(detail->DevicePath, wcsnlen(detail->DevicePath, maxChars));
        if (!PathContainsFilter(candidate, filter_)) continue;
        path = candidate;
        // The return skips the loop's own increment; without this step the next call would yield
        // the same path again.
        ++position_;
        return true;
    }
}

}  // namespace UsbDevice
