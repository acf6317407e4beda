// The HID seam's settings as text: which table (system or virtual) and the scanner's default
// IDs, with the parsers every reader of them shares (the kit's settings reader and the virtual
// scanner's options). Where the settings live is the kit's business (settings/), not this layer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::hid {

enum class HidBackend { System, Virtual };

inline constexpr uint16_t kDefaultVendorId = 0x1A2B;
inline constexpr uint16_t kDefaultProductId = 0x0001;

// Portable parsers, shared by the setting reader and the virtual scanner's options.
// Hexadecimal 16-bit ID: 1 to 4 hex digits after an optional "0x"; surrounding blanks allowed.
std::optional<uint16_t> ParseHexId(const std::string& text);
// "system" / "virtual", any letter case, surrounding blanks allowed.
std::optional<HidBackend> ParseBackend(const std::string& text);
const char* BackendName(HidBackend backend);

}  // namespace platform::hid
