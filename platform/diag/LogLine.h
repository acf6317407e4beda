// The text of one log line:
//   2026-12-15 21:34:51.123 [4242] INFO  claim: text\r\n
// Lines end in CR LF (the file is read with Windows tools); a text longer than kMaxText is cut
// and marked, and control characters in it (a stray CR or LF would forge a line) become '?'.
#pragma once

#include "platform/diag/Log.h"
#include "platform/diag/Stamp.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::diag {

inline constexpr size_t kMaxText = 4000;

std::string FormatLine(const Stamp& stamp, Level level, std::string_view subsystem, std::string_view text);
const char* LevelName(Level level) noexcept;

}  // namespace platform::diag
