// How virtual HID devices are published on this machine, so that the virtual HID table in any
// process finds the devices that virtual scanners in any process offer.
//
// The directory is one named file mapping, "Local\MorvantixVirtualHid-directory-2", holding a
// fixed table of device records and of notification registrations, guarded by the named mutex
// "Local\MorvantixVirtualHid-directory-2-lock" (one lock for the whole table; an abandoned
// mutex counts as owned, because every record becomes valid only with its last write). The
// mapping lives while any process has it open, so it starts empty once every process that used
// it has ended. Nothing is written to disk or to the registry.
//
// A device record holds the interface path, the instance ID, the declared attributes, serial
// number string and capabilities, whether the device is plugged in, and a publication number
// (the field serial) that orders the records by publication (SetupAPI enumerates them in that
// order) and names two kernel objects:
//   "Local\MorvantixVirtualHid-<serial>-alive"         an event the publisher keeps open;
//   "\\.\pipe\MorvantixVirtualHid-<serial>-<plug>"    the device's pipe while plugged in
//                                                      (<plug> counts the plug-ins).
// Robustness against a publisher that crashes: the kernel destroys its event and its pipe with
// the process. A reader that cannot open a record's event treats the record as gone and frees its
// slot; the path then no longer enumerates and no longer opens. (A crashed publisher sends no
// removal notice: nobody is left to send it.)
//
// A registration holds a window handle, the window's process ID and the interface class it
// wants (or all classes). Plugging and unplugging a device sends WM_DEVICECHANGE to every
// registered window that still exists and still belongs to that process; registrations whose
// window has gone are dropped when found.
#pragma once

#include "platform/hid/HidHeaders.h"
#include "platform/win/UniqueHandle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::hid {

// What a virtual device declares about its reports. Lengths count the report ID byte, as
// HIDP_CAPS does. A direction whose length is below 2 carries no data and declares no value
// capability; otherwise it declares one value capability with the report ID.
struct VirtualDeviceCaps {
    uint16_t inputReportLength = 65;
    uint16_t outputReportLength = 65;
    uint16_t usagePage = 0xFF00;  // vendor-defined
    uint16_t usage = 0x0001;
    uint8_t reportId = 2;
};

// Report lengths above this are refused at publication.
inline constexpr uint16_t kMaxVirtualReportLength = 4096;
// A USB string descriptor holds at most 126 characters; a longer serial number is refused.
inline constexpr size_t kMaxVirtualSerialNumberChars = 126;

struct VirtualDeviceRecord {
    uint64_t serial = 0;
    bool present = false;
    std::wstring interfacePath;
    std::wstring instanceId;
    std::wstring pipeName;  // empty while unplugged
    std::wstring serialNumber;  // HID's serial-number string; empty: the device has none
    HIDD_ATTRIBUTES attributes{};
    VirtualDeviceCaps caps;
};

struct VirtualNotificationTarget {
    HWND window = nullptr;
    DWORD processId = 0;
};

class VirtualHidDirectory {
public:
    // The process-wide directory; nullptr when the mapping or its lock cannot be made.
    static VirtualHidDirectory* Get();

    // Readers: the records of living publishers, in publication order.
    std::vector<VirtualDeviceRecord> Devices();

    // Publishers. Add fills record.serial and returns the event that keeps the record alive
    // (invalid, with *why set, when the table is full, the path is taken or the lock fails).
    platform::win::UniqueKernelHandle Add(VirtualDeviceRecord& record, std::wstring* why);
    bool SetPresent(uint64_t serial, bool present, const std::wstring& pipeName);
    void Remove(uint64_t serial);

    // Notification registrations. interfaceClass nullptr means every class.
    std::optional<uint64_t> AddRegistration(HWND window, const GUID* interfaceClass);
    bool RemoveRegistration(uint64_t id);
    std::vector<VirtualNotificationTarget> TargetsFor(const GUID& interfaceClass);

    VirtualHidDirectory(const VirtualHidDirectory&) = delete;
    VirtualHidDirectory& operator=(const VirtualHidDirectory&) = delete;

private:
    struct Shared;
    class Lock;

    VirtualHidDirectory(platform::win::UniqueKernelHandle mapping,
                        platform::win::UniqueKernelHandle mutex, Shared* shared);

    platform::win::UniqueKernelHandle mapping_;
    platform::win::UniqueKernelHandle mutex_;
    Shared* shared_;  // the mapped view; every access holds mutex_
};

// Sends WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, with a
// DEV_BROADCAST_DEVICEINTERFACE_W carrying the path) to every window registered for the HID
// interface class. Waits up to timeoutMs for each window that answers slowly.
void BroadcastVirtualDeviceChange(bool arrival, const std::wstring& interfacePath,
                                  UINT timeoutMs = 5000);

// The HID device interface class and the HID device setup class.
extern const GUID kHidInterfaceClass;
extern const GUID kHidSetupClass;

}  // namespace platform::hid
