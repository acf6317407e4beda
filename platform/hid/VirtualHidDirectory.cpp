#include "platform/hid/VirtualHidDirectory.h"

#include "platform/hid/VirtualDevicePath.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <type_traits>

namespace platform::hid {

using platform::win::UniqueKernelHandle;

// {4D1E55B2-F16F-11CF-88CB-001111000030}
const GUID kHidInterfaceClass = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}
const GUID kHidSetupClass = {0x745a17a0, 0x74d3, 0x11d0, {0xb6, 0xfe, 0x00, 0xa0, 0xc9, 0x0f, 0x57, 0xda}};

namespace {

constexpr wchar_t kMappingName[] = L"Local\\MorvantixVirtualHid-directory-2";
constexpr wchar_t kMutexName[] = L"Local\\MorvantixVirtualHid-directory-2-lock";
constexpr uint32_t kMagic = 0x4448564d;  // "MVHD"
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kMaxDevices = 64;
constexpr size_t kMaxRegistrations = 128;
constexpr size_t kPathChars = kMaxInterfacePathChars + 1;
constexpr size_t kSerialNumberChars = kMaxVirtualSerialNumberChars + 1;
constexpr size_t kPipeNameChars = 96;
constexpr DWORD kLockTimeoutMs = 10000;

enum : uint32_t { kSlotFree = 0, kSlotUsed = 1 };

std::wstring AliveEventName(uint64_t serial) {
    wchar_t name[96];
    std::swprintf(name, 96, L"Local\\MorvantixVirtualHid-%llu-alive",
                  static_cast<unsigned long long>(serial));
    return name;
}

template <size_t N>
void CopyText(wchar_t (&target)[N], const std::wstring& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(target, text.data(), n);
    target[n] = L'\0';
}

template <size_t N>
std::wstring ReadText(const wchar_t (&source)[N]) {
    return std::wstring(source, wcsnlen(source, N));
}

bool PublisherAlive(uint64_t serial) {
    UniqueKernelHandle alive(::OpenEventW(SYNCHRONIZE, FALSE, AliveEventName(serial).c_str()));
    return alive.valid();
}

}  // namespace

// Everything here is plain data: the mapping is shared by processes that may have been built
// at different times, so its layout carries a version and no pointers.
struct VirtualHidDirectory::Shared {
    struct Device {
        uint32_t state;
        uint32_t present;
        uint64_t serial;
        uint16_t vendorId;
        uint16_t productId;
        uint16_t versionNumber;
        uint16_t inputReportLength;
        uint16_t outputReportLength;
        uint16_t usagePage;
        uint16_t usage;
        uint8_t reportId;
        uint8_t reserved;
        wchar_t interfacePath[kPathChars];
        wchar_t instanceId[kPathChars];
        wchar_t pipeName[kPipeNameChars];
        wchar_t serialNumber[kSerialNumberChars];
    };
    struct Registration {
        uint32_t state;
        uint32_t processId;
        uint64_t id;
        uint64_t window;
        uint32_t allClasses;
        GUID interfaceClass;
    };

    uint32_t magic;
    uint32_t version;
    uint64_t nextSerial;
    uint64_t nextRegistrationId;
    Device devices[kMaxDevices];
    Registration registrations[kMaxRegistrations];
};


// Holds the directory's mutex. A wait that ends in WAIT_ABANDONED owns it as well.
class VirtualHidDirectory::Lock {
public:
    explicit Lock(HANDLE mutex) : mutex_(mutex) {
        const DWORD wait = ::WaitForSingleObject(mutex_, kLockTimeoutMs);
        owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~Lock() {
        if (owned_) ::ReleaseMutex(mutex_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool owned() const { return owned_; }

private:
    HANDLE mutex_;
    bool owned_ = false;
};

VirtualHidDirectory::VirtualHidDirectory(UniqueKernelHandle mapping, UniqueKernelHandle mutex,
                                         Shared* shared)
    : mapping_(std::move(mapping)), mutex_(std::move(mutex)), shared_(shared) {}

VirtualHidDirectory* VirtualHidDirectory::Get() {
    static_assert(std::is_trivially_copyable_v<Shared>, "the directory is shared memory: plain data only");
    static VirtualHidDirectory* const directory = []() -> VirtualHidDirectory* {
        UniqueKernelHandle mutex(::CreateMutexW(nullptr, FALSE, kMutexName));
        if (!mutex) return nullptr;
        UniqueKernelHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                        sizeof(Shared), kMappingName));
        if (!mapping) return nullptr;
        // The view stays mapped for the life of the process, like the directory object itself.
        auto* shared = static_cast<Shared*>(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
        if (!shared) return nullptr;
        {
            Lock lock(mutex.get());
            if (!lock.owned()) return nullptr;
            if (shared->magic == 0) {  // a fresh mapping comes zero-filled: an empty directory
                shared->version = kLayoutVersion;
                shared->nextSerial = 1;
                shared->nextRegistrationId = 1;
                shared->magic = kMagic;
            } else if (shared->magic != kMagic || shared->version != kLayoutVersion) {
                return nullptr;
            }
        }
        return new VirtualHidDirectory(std::move(mapping), std::move(mutex), shared);
    }();
    return directory;
}

std::vector<VirtualDeviceRecord> VirtualHidDirectory::Devices() {
    std::vector<VirtualDeviceRecord> records;
    Lock lock(mutex_.get());
    if (!lock.owned()) return records;
    for (Shared::Device& device : shared_->devices) {
        if (device.state != kSlotUsed) continue;
        if (!PublisherAlive(device.serial)) {
            device.state = kSlotFree;
            continue;
        }
        VirtualDeviceRecord record;
        record.serial = device.serial;
        record.present = device.present != 0;
        record.interfacePath = ReadText(device.interfacePath);
        record.instanceId = ReadText(device.instanceId);
        record.pipeName = ReadText(device.pipeName);
        record.serialNumber = ReadText(device.serialNumber);
        record.attributes.Size = sizeof(HIDD_ATTRIBUTES);
        record.attributes.VendorID = device.vendorId;
        record.attributes.ProductID = device.productId;
        record.attributes.VersionNumber = device.versionNumber;
        record.caps.inputReportLength = device.inputReportLength;
        record.caps.outputReportLength = device.outputReportLength;
        record.caps.usagePage = device.usagePage;
        record.caps.usage = device.usage;
        record.caps.reportId = device.reportId;
        records.push_back(std::move(record));
    }
    std::sort(records.begin(), records.end(),
              [](const VirtualDeviceRecord& a, const VirtualDeviceRecord& b) { return a.serial < b.serial; });
    return records;
}

UniqueKernelHandle VirtualHidDirectory::Add(VirtualDeviceRecord& record, std::wstring* why) {
    auto fail = [why](const wchar_t* reason) {
        if (why) *why = reason;
        return UniqueKernelHandle();
    };
    if (record.interfacePath.size() >= kPathChars || record.instanceId.size() >= kPathChars) {
        return fail(L"the interface path is too long");
    }
    if (record.serialNumber.size() > kMaxVirtualSerialNumberChars) return fail(L"the serial number is too long");
    Lock lock(mutex_.get());
    if (!lock.owned()) return fail(L"the virtual device directory is not answering");

    Shared::Device* freeSlot = nullptr;
    for (Shared::Device& device : shared_->devices) {
        if (device.state == kSlotUsed && !PublisherAlive(device.serial)) device.state = kSlotFree;
        if (device.state == kSlotUsed) {
            if (EqualsIgnoringCase(ReadText(device.interfacePath), record.interfacePath)) {
                return fail(L"a device with this interface path is already published");
            }
        } else if (!freeSlot) {
            freeSlot = &device;
        }
    }
    if (!freeSlot) return fail(L"too many virtual devices are published");

    // The event must exist before the record is marked used, or a reader would take the
    // record for a dead publisher's. A name still held by someone is skipped.
    UniqueKernelHandle alive;
    for (;;) {
        const uint64_t serial = shared_->nextSerial++;
        alive.reset(::CreateEventW(nullptr, TRUE, FALSE, AliveEventName(serial).c_str()));
        if (!alive) return fail(L"cannot create the device's liveness event");
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            record.serial = serial;
            break;
        }
        alive.reset();
    }

    Shared::Device& device = *freeSlot;
    device.present = record.present ? 1 : 0;
    device.serial = record.serial;
    device.vendorId = record.attributes.VendorID;
    device.productId = record.attributes.ProductID;
    device.versionNumber = record.attributes.VersionNumber;
    device.inputReportLength = record.caps.inputReportLength;
    device.outputReportLength = record.caps.outputReportLength;
    device.usagePage = record.caps.usagePage;
    device.usage = record.caps.usage;
    device.reportId = record.caps.reportId;
    CopyText(device.interfacePath, record.interfacePath);
    CopyText(device.instanceId, record.instanceId);
    CopyText(device.pipeName, record.pipeName);
    CopyText(device.serialNumber, record.serialNumber);
    device.state = kSlotUsed;
    return alive;
}

bool VirtualHidDirectory::SetPresent(uint64_t serial, bool present, const std::wstring& pipeName) {
    if (pipeName.size() >= kPipeNameChars) return false;
    Lock lock(mutex_.get());
    if (!lock.owned()) return false;
    for (Shared::Device& device : shared_->devices) {
        if (device.state == kSlotUsed && device.serial == serial) {
            CopyText(device.pipeName, pipeName);
            device.present = present ? 1 : 0;
            return true;
        }
    }
    return false;
}

void VirtualHidDirectory::Remove(uint64_t serial) {
    Lock lock(mutex_.get());
    if (!lock.owned()) return;  // the record dies with its liveness event anyway
    for (Shared::Device& device : shared_->devices) {
        if (device.state == kSlotUsed && device.serial == serial) device.state = kSlotFree;
    }
}

namespace {

bool WindowStillOwnedBy(HWND window, DWORD processId) {
    DWORD owner = 0;
    return ::IsWindow(window) && ::GetWindowThreadProcessId(window, &owner) != 0 && owner == processId;
}

}  // namespace

std::optional<uint64_t> VirtualHidDirectory::AddRegistration(HWND window, const GUID* interfaceClass) {
    Lock lock(mutex_.get());
    if (!lock.owned()) return std::nullopt;
    Shared::Registration* freeSlot = nullptr;
    for (Shared::Registration& registration : shared_->registrations) {
        if (registration.state == kSlotUsed &&
            !WindowStillOwnedBy(reinterpret_cast<HWND>(registration.window), registration.processId)) {
            registration.state = kSlotFree;
        }
        if (registration.state == kSlotFree && !freeSlot) freeSlot = &registration;
    }
    DWORD owner = 0;
    if (!freeSlot || ::GetWindowThreadProcessId(window, &owner) == 0) return std::nullopt;
    freeSlot->processId = owner;
    freeSlot->id = shared_->nextRegistrationId++;
    freeSlot->window = reinterpret_cast<uint64_t>(window);
    freeSlot->allClasses = interfaceClass ? 0 : 1;
    freeSlot->interfaceClass = interfaceClass ? *interfaceClass : GUID{};
    freeSlot->state = kSlotUsed;
    return freeSlot->id;
}

bool VirtualHidDirectory::RemoveRegistration(uint64_t id) {
    Lock lock(mutex_.get());
    if (!lock.owned()) return false;
    for (Shared::Registration& registration : shared_->registrations) {
        if (registration.state == kSlotUsed && registration.id == id) {
            registration.state = kSlotFree;
            return true;
        }
    }
    return false;
}

std::vector<VirtualNotificationTarget> VirtualHidDirectory::TargetsFor(const GUID& interfaceClass) {
    std::vector<VirtualNotificationTarget> targets;
    Lock lock(mutex_.get());
    if (!lock.owned()) return targets;
    for (Shared::Registration& registration : shared_->registrations) {
        if (registration.state != kSlotUsed) continue;
        const HWND window = reinterpret_cast<HWND>(registration.window);
        if (!WindowStillOwnedBy(window, registration.processId)) {
            registration.state = kSlotFree;
            continue;
        }
        if (registration.allClasses || ::IsEqualGUID(registration.interfaceClass, interfaceClass)) {
            targets.push_back({window, registration.processId});
        }
    }
    return targets;
}

void BroadcastVirtualDeviceChange(bool arrival, const std::wstring& interfacePath, UINT timeoutMs) {
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    if (!directory) return;
    const std::vector<VirtualNotificationTarget> targets = directory->TargetsFor(kHidInterfaceClass);
    if (targets.empty()) return;

    // The record ends in the path, terminator included, as Windows sends it.
    const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                        (interfacePath.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> storage(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
    auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    broadcast->dbcc_size = static_cast<DWORD>(size);
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    broadcast->dbcc_classguid = kHidInterfaceClass;
    std::wmemcpy(broadcast->dbcc_name, interfacePath.c_str(), interfacePath.size() + 1);

    const WPARAM event = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    for (const VirtualNotificationTarget& target : targets) {
        // Sent, not posted: the record is a pointer, which only a sent message carries across
        // processes. No directory lock is held here, so a window may enumerate in its handler.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(target.window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast),
                              SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &result);
    }
}

}  // namespace platform::hid
