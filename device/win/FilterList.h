// Walks the present device interfaces of one interface class and yields the paths that
// contain a filter text (letters compared without regard to case).
#pragma once

#include <cstdint>
#include <string>

#include "device/win/DeviceInfoSet.h"

namespace UsbDevice {

class FilterList {
public:
    FilterList(const platform::hid::HidApi& api, const GUID& interfaceClass, std::wstring filter);
    virtual ~FilterList() = default;
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;

    // The next matching interface's path; false when there is none.
    bool Next(std::wstring& path);

private:
    const platform::hid::HidApi& api_;
    GUID interfaceClass_;
    DeviceInfoSet deviceSet_;
    std::wstring filter_;
    DWORD position_ = 0;
};

}  // namespace UsbDevice
