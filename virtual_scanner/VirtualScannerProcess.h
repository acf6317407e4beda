// MorvantixVirtualScanner.exe as a child process, scripted through its standard input and
// output: what tests use to meet a scanner that lives in another process.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace virtual_scanner {

class VirtualScannerProcess {
public:
    // The program built with this tree.
    static std::wstring DefaultProgramPath();

    // Starts the program with these options (e.g. {L"--vid", L"A3A2"}) and waits for "ready".
    // nullptr and *why when it cannot be started or does not get ready in time.
    static std::unique_ptr<VirtualScannerProcess> Start(const std::vector<std::wstring>& options, std::string* why,
                                                        DWORD readyTimeoutMs = 20000,
                                                        const std::wstring& program = DefaultProgramPath());

    // Starts any console program with these arguments, its standard input and output ours to
    // script, and returns at once (a POS application such as ScanConsole.exe, whose output a test
    // reads line by line). nullptr and *why when it cannot be started. With errorsToo its
    // standard error comes in among the lines as well.
    static std::unique_ptr<VirtualScannerProcess> Launch(const std::wstring& program,
                                                         const std::vector<std::wstring>& arguments,
                                                         std::string* why, bool errorsToo = false);

    // Sends "quit" if the program still runs, then waits for it; ends it by force if it hangs.
    ~VirtualScannerProcess();

    VirtualScannerProcess(const VirtualScannerProcess&) = delete;
    VirtualScannerProcess& operator=(const VirtualScannerProcess&) = delete;

    // Sends one command line and returns the answer line; empty when none came in time (or the
    // program has ended). After a command went unanswered every later one fails at once: a late
    // answer would otherwise be taken for the next command's.
    std::string Command(const std::string& line, DWORD timeoutMs = 10000);
    // Writes one line to the program's standard input without waiting for an answer (read it
    // with NextLine); false when it cannot be written.
    bool Send(const std::string& line);
    // The next line the program writes, or nothing within timeoutMs.
    std::optional<std::string> NextLine(DWORD timeoutMs);

    // Ends standard input, as a person pressing Ctrl+Z (or a script running out) does.
    void CloseInput();
    // The exit code once the program has ended within timeoutMs.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs);
    // Ends the program at once, as a crash would: no goodbye, no removal notice.
    void Kill();
    DWORD ProcessId() const { return processId_; }

private:
    VirtualScannerProcess() = default;
    void ReadOutput();

    platform::win::UniqueKernelHandle process_;
    DWORD processId_ = 0;
    platform::win::UniqueFileHandle input_;   // our end of the program's standard input
    platform::win::UniqueFileHandle output_;  // our end of the program's standard output
    std::thread reader_;                      // splits output_ into lines
    std::atomic<bool> outOfStep_{false};      // a command went unanswered

    std::mutex mutex_;  // guards lines_ and ended_
    std::condition_variable lineArrived_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

}  // namespace virtual_scanner
