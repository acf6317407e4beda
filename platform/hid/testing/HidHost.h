// The host's side of a HID device, reduced to what tests need: find interface paths through a
// table, open a device, and move whole reports with overlapped I/O and a time-out. Device code
// has its own connection classes; these helpers let tests of the seam and of the virtual scanner
// stand in for a host without them.
#pragma once

#include "platform/hid/HidApi.h"
#include "platform/win/UniqueHandle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::hid::testing {

// Interface paths of the HID class whose text contains `containing` (compared without regard
// to letter case), in enumeration order. presentOnly adds DIGCF_PRESENT.
std::vector<std::wstring> HidInterfacePaths(const HidApi& api, const std::wstring& containing,
                                            bool presentOnly = true);

// Device instance IDs that SetupDiGetClassDevsW(nullptr, L"HID", DIGCF_ALLCLASSES [| PRESENT])
// lists, the way a hot-plug monitor looks them up.
std::vector<std::wstring> HidInstanceIds(const HidApi& api, bool presentOnly);

// Opens for overlapped read and write without sharing, as a connection does.
platform::win::UniqueFileHandle OpenHidDevice(const HidApi& api, const std::wstring& path,
                                              DWORD* error = nullptr);

// One report out; true when all of it was taken within timeoutMs.
bool WriteReport(HANDLE device, const std::vector<uint8_t>& report, DWORD timeoutMs = 2000);

// One report in, of at most capacity bytes, within timeoutMs; nullopt on time-out (the read
// is then cancelled) or failure, with the error in *error. A host that reads report after report
// passes its own manual-reset event to wait on, as a connection does; without one each read
// makes its own.
std::optional<std::vector<uint8_t>> ReadReport(HANDLE device, size_t capacity, DWORD timeoutMs,
                                               DWORD* error = nullptr, HANDLE event = nullptr);

// A report as a device frames it: report ID, payload, zeros up to length.
std::vector<uint8_t> Frame(uint8_t reportId, const std::string& payload, size_t length);

// The payload of a report without its report ID byte and trailing zeros.
std::string Payload(const std::vector<uint8_t>& report);

}  // namespace platform::hid::testing
