// Runs a helper command (--scan-with, --unplug-with, --plug-with) to its end within a deadline and
// takes the first line of its standard output. The program is started directly (CreateProcessW
// with the quoted argument vector, never through cmd.exe); its standard input is the NUL device
// and its standard error ours. Its output comes through a named pipe of our own read with
// overlapped I/O, so the deadline holds even when the program (or a child it left behind)
// keeps the pipe open; a program still running at the deadline is ended.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tool::check {

// How much of the output is kept; the rest is read and dropped.
inline constexpr size_t kMaxOutputBytes = 65536;

struct CommandOutcome {
    bool ok = false;            // started, ended within the deadline with exit code 0
    bool ended = false;         // started and ended within the deadline (exitCode is its code)
    DWORD exitCode = 0;
    std::string output;         // what it wrote, up to kMaxOutputBytes
    std::wstring firstLine;     // its first line of output, without the line end (UTF-8 decoded)
    std::wstring why;           // when not ok: what went wrong, for a failure text
};

// errorsToOutput: the program's standard error goes into output as well (for a test that reads
// a whole program's messages), instead of to ours.
CommandOutcome RunCommand(const std::vector<std::wstring>& arguments, DWORD timeoutMs, bool errorsToOutput = false);

}  // namespace tool::check
