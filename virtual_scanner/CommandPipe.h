// Commands to a running virtual scanner from another program: the scanner serves a named pipe
// per instance, "\\.\pipe\MorvantixVirtualScanner-<instance>", and answers each command line
// sent there with the interpreter its standard input uses (one line in, one answer line out).
// So a test tool that needs a scan, an unplug or a plug runs
//   MorvantixVirtualScanner.exe --instance NAME --send "scan 0014901234567894"
// while the scanner of that instance runs in a terminal or under a script.
//
// The pipe takes local clients only (PIPE_REJECT_REMOTE_CLIENTS) of the account that started the
// scanner and the administrators (platform/win/PrivateSecurity.h); it is the first instance of
// its name or none, so a pipe of that name that another program made first stops the scanner
// instead of sharing the name with it. One client at a time, a command of at most
// kMaxCommandBytes, every wait bounded (the scanner's own within VirtualScanner::kCommandBound).
// "quit" is refused there: it is the terminal's to end the scanner.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace virtual_scanner {

inline constexpr DWORD kMaxCommandBytes = 1024;
inline constexpr DWORD kMaxAnswerBytes = 4096;
// How long the server gives one client to send its command and take its answer.
inline constexpr DWORD kClientWaitMs = 5000;

std::wstring CommandPipeName(const std::string& instance);

class CommandPipe {
public:
    using Interpreter = std::function<std::string(const std::string& line)>;

    // Makes the pipe of instance, before the scanner it serves is published; nullptr and *why
    // when it cannot (its name is taken: a scanner of that instance runs, or another program
    // made a pipe of that name).
    static std::unique_ptr<CommandPipe> Reserve(const std::string& instance, std::string* why);
    // Serves the pipe on a thread of its own, each command handed to interpreter. Once.
    void Serve(Interpreter interpreter);
    // Stops serving and joins the thread; a client being served gets no answer.
    ~CommandPipe();
    CommandPipe(const CommandPipe&) = delete;
    CommandPipe& operator=(const CommandPipe&) = delete;

private:
    CommandPipe(platform::win::UniqueFileHandle pipe, platform::win::UniqueKernelHandle stop);
    void Loop();
    void ServeOneClient();

    platform::win::UniqueFileHandle pipe_;   // the server end; used by the thread only
    platform::win::UniqueKernelHandle stop_; // manual-reset: set by the destructor
    Interpreter interpreter_;                // set before the thread starts
    std::thread thread_;
};

// The client's side.
struct SendResult {
    enum class Outcome { Answered, NoScanner, Failed } outcome = Outcome::Failed;
    std::string answer;  // Answered: the answer line; Failed: why
};
SendResult SendCommand(const std::string& instance, const std::string& line, DWORD timeoutMs);

// --send of the program: sends line, prints what it brings back (for "scan TEXT" the label sent:
// TEXT without its three-character symbology code; for "ok VALUE" the value) and returns the
// exit code: 0 ok, 1 an error answer (printed on standard error), 2 no scanner of that instance.
int RunSend(const std::string& instance, const std::string& line);

}  // namespace virtual_scanner
