// The text commands that drive the virtual scanner, one per line. Portable: parsing only;
// VirtualScanner carries them out.
//
//   scan TEXT        one data message whose DMain is TEXT (everything after the first blank)
//   badlen TEXT      the same with a DLen one too large
//   partial TEXT     the first half of that data message, never the rest
//   raw HEX          these bytes (hexadecimal pairs) as report payloads, scanning on or off
//   unplug | plug    remove the device / bring it back, with notices
//   split N MS       later messages go out over N reports, MS ms apart ("split 1 0" restores)
//   mute on|off      stop / resume answering requests
//   err N            answer every request with Err N ("err 0" restores)
//   delay MS         answer requests MS ms after they arrive
//   get NN           ok VALUE: property NN as last written
//   count T          ok N: requests of message type T so far
//   help             ok and the list of commands
//   quit             remove the device and end
#pragma once

#include <string>
#include <variant>

namespace virtual_scanner {

struct ScannerCommand {
    enum class Kind { Scan, BadLength, Partial, Raw, Unplug, Plug, Split, Mute, Err, Delay, Get, Count, Help, Quit };
    Kind kind = Kind::Help;
    std::string text;   // scan/badlen/partial: the label text; raw: the bytes; get: NN
    long first = 0;     // split: N; err: N; delay: MS; count: T; mute: 1 on, 0 off
    long second = 0;    // split: MS
};

inline constexpr long kMaxSplitParts = 1000;
inline constexpr long kMaxMilliseconds = 60000;

// The command, or the reason it is refused (the text after "error: ").
std::variant<ScannerCommand, std::string> ParseScannerCommand(const std::string& line);

// One line: every command with its arguments.
const char* ScannerCommandHelp();

}  // namespace virtual_scanner
