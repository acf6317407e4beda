/*
 * Acts as a host towards HID devices: it lists them through the function table, opens one by path
 * and exchanges reports with it. Listing and opening go through HidApi, whereas reads and writes
 * call Win32 directly on the opened handle. Both directions share Transfer, which turns overlapped
 * I/O into a blocking call with a time-out. Frame and Payload convert between text and the report
 * layout.
 */
#include "platform/hid/testing/HidHost.h"

#include "platform/hid/VirtualDevicePath.h"

#include <cstddef>

namespace platform::hid::testing {

using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;

namespace {

// The GUID is fetched once, through the table of the first caller, and reused for later calls
// whatever table they pass.
const GUID& HidClass(const HidApi& api) {
    static GUID guid = [&api] {
        GUID g{};
        api.HidD_GetHidGuid(&g);
        return g;
    }();
    return guid;
}

}  // namespace

std::vector<std::wstring> HidInterfacePaths(const HidApi& api, const std::wstring& containing, bool presentOnly) {
    std::vector<std::wstring> paths;
    const GUID& hidClass = HidClass(api);
    HDEVINFO set = api.SetupDiGetClassDevsW(&hidClass, nullptr, nullptr,
                                            DIGCF_DEVICEINTERFACE | (presentOnly ? DIGCF_PRESENT : 0));
    if (set == INVALID_HANDLE_VALUE) return paths;
    const std::wstring wanted = AsciiLower(containing);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!api.SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data)) break;
        DWORD required = 0;
        // This call only asks for the size and is expected to fail. If it sets nothing, required
        // stays 0 and the entry is skipped below.
        api.SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<unsigned char> storage(required, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize takes the size of the fixed structure, not of the larger buffer that holds the
        // path; SetupAPI rejects other values.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!api.SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) continue;
        const std::wstring path = detail->DevicePath;
        // Only the comparison is in lower case; the path is returned with its letters as listed.
        if (AsciiLower(path).find(wanted) != std::wstring::npos) paths.push_back(path);
    }
    api.SetupDiDestroyDeviceInfoList(set);
    return paths;
}

std::vector<std::wstring> HidInstanceIds(const HidApi& api, bool presentOnly) {
    std::vector<std::wstring> ids;
    HDEVINFO set = api.SetupDiGetClassDevsW(nullptr, L"HID", nullptr,
                                            DIGCF_ALLCLASSES | (presentOnly ? DIGCF_PRESENT : 0));
    if (set == INVALID_HANDLE_VALUE) return ids;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!api.SetupDiEnumDeviceInfo(set, index, &info)) break;
        wchar_t id[1024] = {};
        // An ID that cannot be fetched, for instance because it exceeds the buffer, is left out
        // and the listing goes on.
        if (api.SetupDiGetDeviceInstanceIdW(set, &info, id, 1024, nullptr)) ids.push_back(id);
    }
    api.SetupDiDestroyDeviceInfoList(set);
    return ids;
}

UniqueFileHandle OpenHidDevice(const HidApi& api, const std::wstring& path, DWORD* error) {
    UniqueFileHandle device(api.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OVERLAPPED, nullptr));
    if (error) *error = device ? ERROR_SUCCESS : ::GetLastError();
    return device;
}

namespace {

// Runs one overlapped transfer to its end: done, failed, or cancelled after timeoutMs. Waits on
// event, or on one of its own when there is none (ReadFile and WriteFile reset it as they start).
bool Transfer(HANDLE device, bool write, void* bytes, DWORD count, DWORD timeoutMs, DWORD* transferred,
              DWORD* error, HANDLE event = nullptr) {
    // Declared outside the branch so that an event made here lives until the transfer has ended.
    UniqueKernelHandle own;
    if (!event) {
        own.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!own) {
            if (error) *error = ::GetLastError();
            return false;
        }
        event = own.get();
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    *transferred = 0;
    BOOL ok = write ? ::WriteFile(device, bytes, count, transferred, &overlapped)
                    : ::ReadFile(device, bytes, count, transferred, &overlapped);
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
        // After a time-out the transfer is cancelled, yet the next call still waits for it to end,
        // since the system may use bytes and overlapped until then. If it finished just ahead of
        // the cancel it counts as done; otherwise the error is ERROR_OPERATION_ABORTED.
        if (::WaitForSingleObject(event, timeoutMs) != WAIT_OBJECT_0) ::CancelIo(device);
        ok = ::GetOverlappedResult(device, &overlapped, transferred, TRUE);
    }
    if (error) *error = ok ? ERROR_SUCCESS : ::GetLastError();
    return ok != FALSE;
}

}  // namespace

bool WriteReport(HANDLE device, const std::vector<uint8_t>& report, DWORD timeoutMs) {
    // Transfer takes a non-const buffer because it serves reads as well, hence the copy.
    std::vector<uint8_t> copy = report;
    DWORD written = 0;
    return Transfer(device, true, copy.data(), static_cast<DWORD>(copy.size()), timeoutMs, &written, nullptr) &&
           written == copy.size();
}

std::optional<std::vector<uint8_t>> ReadReport(HANDLE device, size_t capacity, DWORD timeoutMs, DWORD* error,
                                               HANDLE event) {
    std::vector<uint8_t> report(capacity, 0);
    DWORD count = 0;
    if (!Transfer(device, false, report.data(), static_cast<DWORD>(capacity), timeoutMs, &count, error, event)) {
        return std::nullopt;
    }
    // Cuts the buffer to what arrived, so the result's size is the number of bytes received.
    report.resize(count);
    return report;
}

std::vector<uint8_t> Frame(uint8_t reportId, const std::string& payload, size_t length) {
    std::vector<uint8_t> report(length, 0);
    if (length == 0) return report;
    report[0] = reportId;
    // Payload that does not fit is dropped silently. Frame(2, "abc", 6) gives 02 61 62 63 00 00,
    // while a length of 3 keeps only "ab".
    for (size_t i = 0; i < payload.size() && i + 1 < length; ++i) report[i + 1] = static_cast<uint8_t>(payload[i]);
    return report;
}

// Zeros inside the payload survive, but those at its end cannot be told from padding and are lost:
// 02 61 00 62 00 00 yields three characters, 61 00 62. The scan stops at index 1, so the ID byte
// is never examined, and an all-zero payload gives an empty string.
std::string Payload(const std::vector<uint8_t>& report) {
    if (report.size() < 2) return {};
    size_t end = report.size();
    while (end > 1 && report[end - 1] == 0) --end;
    return std::string(report.begin() + 1, report.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace platform::hid::testing
