// The diagnostics log: what support reads when "hot plug does not work" on a lane.
//
//   platform::diag::Info("claim", "claimed %s", path.c_str());
//   platform::diag::Log(platform::diag::Level::Error, "monitor", "no window: error %lu", error);
//
// Lines go to the process's log (see ProcessLog.h), installed once where the settings are
// assembled; with none installed, or at a level above the configured one, a call costs one atomic
// load and writes nothing. A call never waits for the file: the line is queued and a writer
// thread of the log appends it. Safe from any thread. Texts are UTF-8 (Utf8 below converts).
#pragma once

#include "platform/text/TextConversion.h"

#include <string>
#include <string_view>

namespace platform::diag {

// 0 off, 1 errors, 2 information, 3 trace: a line is written when its level is at most the
// configured one.
enum class Level : int { Off = 0, Error = 1, Info = 2, Trace = 3 };

#if defined(__MINGW32__)
#define MORVANTIX_DIAG_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define MORVANTIX_DIAG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MORVANTIX_DIAG_PRINTF(fmt, args)
#endif

// True when a line of this level would be written; lets a caller skip building costly arguments.
bool Enabled(Level level) noexcept;

// The LogWire setting: whether the scanner's HID reports go into the log (subsystem "wire"),
// and whether the labels in them are masked. Recorded only where the level is Info or above.
enum class WireMode : int { Off = 0, Masked = 1, Unmasked = 2 };
// The installed log's wire mode; Off without a log or below level Info. One atomic load.
WireMode CurrentWireMode() noexcept;
// True only while the installed log's LogWire is 2 (at any level): labels may then appear in
// clear in any line. Everything that writes a label asks through one formatter
// (device/wire/LabelMasker.h, LabelForLog). One atomic load.
bool LabelsInClear() noexcept;

// printf-style; subsystem is a short word naming the part that writes ("claim", "reader", ...).
void Log(Level level, const char* subsystem, const char* format, ...) noexcept MORVANTIX_DIAG_PRINTF(3, 4);
void Error(const char* subsystem, const char* format, ...) noexcept MORVANTIX_DIAG_PRINTF(2, 3);
void Info(const char* subsystem, const char* format, ...) noexcept MORVANTIX_DIAG_PRINTF(2, 3);
void Trace(const char* subsystem, const char* format, ...) noexcept MORVANTIX_DIAG_PRINTF(2, 3);
// A text as it is, without formatting.
void LogText(Level level, const char* subsystem, std::string_view text) noexcept;

// UTF-16 text (device paths, OPOS strings) as UTF-8 for a line; a lone surrogate becomes U+FFFD.
using platform::text::Utf8;

}  // namespace platform::diag
