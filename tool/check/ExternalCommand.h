// Runs a helper command (--scan-with, --unplug-with, --plug-with) to its end within a deadline and
// takes the first line of its standard output. The program is started directly (CreateProcessW
// with the quoted argument vector, never through cmd.exe); it inherits its standard handles and
// nothing else: its standard input is the NUL device, its standard error ours, its output a named
// pipe of our own (an unguessable name, open to this account and the administrators only) read
// with overlapped I/O. The deadline and the output's cap hold whatever the program does: one that
// writes without pause, never writes, or leaves a child holding its output open is ended at the
// deadline, one that writes past the cap at once. The program runs in a job object of its own, so
// that ending it ends everything it started, and nothing of it runs once RunCommand has returned.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tool::check {

// How much output a command may write; more fails it.
inline constexpr size_t kMaxOutputBytes = 65536;

struct CommandOutcome {
    bool ok = false;            // started, ended within the deadline with exit code 0
    bool ended = false;         // started and ended within the deadline (exitCode is its code)
    DWORD exitCode = 0;
    std::string output;         // what it wrote, up to kMaxOutputBytes
    std::wstring firstLine;     // its first line of output, without the line end (UTF-8 decoded)
    std::wstring why;           // when not ok: what went wrong, for a failure text
};

// arguments[0] is the program's full path (HelperProgram.h finds it), started as it is.
// errorsToOutput: the program's standard error goes into output as well (for a test that reads
// a whole program's messages), instead of to ours.
CommandOutcome RunCommand(const std::vector<std::wstring>& arguments, DWORD timeoutMs, bool errorsToOutput = false);

}  // namespace tool::check
