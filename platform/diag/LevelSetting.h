// The LogLevel setting: 0 off, 1 errors, 2 information, 3 trace; and LogWire. Portable, so that the parsing
// is tested natively; the Windows settings reader (win/LogSettings.h) uses it.
#pragma once

#include "platform/diag/Log.h"

#include <optional>
#include <string_view>

namespace platform::diag {

// A registry number; absent past 3.
std::optional<Level> LevelFromNumber(unsigned long value) noexcept;
// An environment text: one decimal digit 0-3, surrounding blanks allowed.
std::optional<Level> ParseLevel(std::string_view text) noexcept;

// The LogWire setting, 0 off, 1 masked, 2 unmasked: a registry number (absent past 2) and an
// environment text (one digit 0-2, surrounding blanks allowed).
std::optional<WireMode> WireModeFromNumber(unsigned long value) noexcept;
std::optional<WireMode> ParseWireMode(std::string_view text) noexcept;

}  // namespace platform::diag
