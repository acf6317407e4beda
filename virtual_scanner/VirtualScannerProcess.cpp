/*
 * Runs the virtual scanner program as a child process and talks to it through two pipes. Launch
 * connects the child's standard input and output and starts a reader thread, which cuts the output
 * into lines and queues them under a mutex for NextLine. Command pairs one line sent with one line
 * read, so it depends on the child giving exactly one line per command. Start also waits for the
 * first line to be "ready". The destructor asks the child to quit and kills it if it does not end
 * in time.
 */
#include "virtual_scanner/VirtualScannerProcess.h"

#include "platform/win/CommandLine.h"

#include <chrono>

#include "platform/win/StartProgram.h"

namespace virtual_scanner {

using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;

namespace {

// The build records a Unix path when it runs on Linux; Wine sees that file system as drive Z:.
std::wstring WindowsPath(const std::string& path) {
    std::wstring windows(path.begin(), path.end());
    // "/build/scanner" becomes "Z:\build\scanner"; a path that starts with a drive letter only has
    // its slashes turned.
    if (!windows.empty() && windows[0] == L'/') windows = L"Z:" + windows;
    for (wchar_t& c : windows) {
        if (c == L'/') c = L'\\';
    }
    return windows;
}

}  // namespace

std::wstring VirtualScannerProcess::DefaultProgramPath() { return WindowsPath(MORVANTIX_VIRTUAL_SCANNER_PATH); }

std::unique_ptr<VirtualScannerProcess> VirtualScannerProcess::Start(const std::vector<std::wstring>& options,
                                                                    std::string* why, DWORD readyTimeoutMs,
                                                                    const std::wstring& program) {
    std::unique_ptr<VirtualScannerProcess> child = Launch(program, options, why);
    if (!child) return nullptr;
    const std::optional<std::string> first = child->NextLine(readyTimeoutMs);
    // An empty optional also compares unequal, so a time-out and an early end of the output land
    // here together with a wrong first line.
    if (first != std::string("ready")) {
        // With the child already ended, its destructor skips the quit exchange and its waits.
        child->Kill();
        if (why) *why = first ? "the program said \"" + *first + "\" instead of ready" : "the program did not get ready";
        return nullptr;
    }
    return child;
}

std::unique_ptr<VirtualScannerProcess> VirtualScannerProcess::Launch(const std::wstring& program,
                                                                     const std::vector<std::wstring>& arguments,
                                                                     std::string* why, bool errorsToo) {
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return nullptr;
    };
    // This makes both ends of each pipe inheritable, so our two ends are taken out again below. A
    // child holding a copy of ourInput would never see the end of its own input.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueFileHandle childInput, ourInput, ourOutput, childOutput;
    if (!::CreatePipe(childInput.put(), ourInput.put(), &inheritable, 0) ||
        !::CreatePipe(ourOutput.put(), childOutput.put(), &inheritable, 0)) {
        return fail("cannot create the pipes");
    }
    ::SetHandleInformation(ourInput.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(ourOutput.get(), HANDLE_FLAG_INHERIT, 0);

    // The program's own path goes first, as argument 0 by convention.
    std::vector<std::wstring> vector{program};
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    const std::wstring commandLine = platform::win::JoinArguments(vector);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.get();
    startup.hStdOutput = childOutput.get();
    // With errorsToo, error text shares the pipe with the answers, and NextLine returns both in
    // the order they arrive.
    startup.hStdError = errorsToo ? childOutput.get() : ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!platform::win::StartProgram(program.c_str(), commandLine, true, startup, info)) {
        return fail("cannot start the program (error " + std::to_string(::GetLastError()) + ")");
    }
    UniqueKernelHandle mainThread(info.hThread);  // not needed: only the process is watched

    std::unique_ptr<VirtualScannerProcess> child(new VirtualScannerProcess);
    child->process_.reset(info.hProcess);
    child->processId_ = info.dwProcessId;
    child->input_ = std::move(ourInput);
    child->output_ = std::move(ourOutput);
    // Our copies of the child's ends go, so that its exit shows as the end of its output.
    childInput.reset();
    childOutput.reset();
    // Started last, because the thread reads output_ through this raw pointer; the destructor
    // joins it.
    child->reader_ = std::thread(&VirtualScannerProcess::ReadOutput, child.get());
    return child;
}

VirtualScannerProcess::~VirtualScannerProcess() {
    // Tests whether there is an exit code, not its value: a child that ended with 0 counts as
    // ended.
    if (!WaitForExit(0)) {
        if (input_) Command("quit", 5000);
        // The second way to end the child, needed when quit was not sent or not answered. It then
        // has 10 seconds before it is killed.
        CloseInput();
        if (!WaitForExit(10000)) Kill();
    }
    // Joined after the child has ended, since that closes the write end of the pipe and lets
    // ReadFile return.
    if (reader_.joinable()) reader_.join();
}

void VirtualScannerProcess::ReadOutput() {
    // Kept across reads, as a line may arrive in pieces: "o" and then "k\r\n" give one line, "ok".
    std::string partial;
    char buffer[512];
    for (;;) {
        DWORD count = 0;
        // Read without the mutex, so that a blocked read does not hold up NextLine.
        if (!::ReadFile(output_.get(), buffer, sizeof buffer, &count, nullptr) || count == 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        for (DWORD i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                if (!partial.empty() && partial.back() == '\r') partial.pop_back();
                lines_.push_back(std::move(partial));
                partial.clear();
            } else {
                partial += buffer[i];
            }
        }
        lineArrived_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Lets a waiting NextLine return at once instead of running into its time-out.
    ended_ = true;
    lineArrived_.notify_all();
}

std::optional<std::string> VirtualScannerProcess::NextLine(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    lineArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !lines_.empty() || ended_; });
    // Lines queued before the output ended are still handed out; nothing is returned only when
    // none is left.
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

bool VirtualScannerProcess::Send(const std::string& line) {
    if (!input_) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    return ::WriteFile(input_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
}

// An empty string stands for a failed send, a missing answer or an earlier loss of step. The loss
// is permanent: later commands are not even sent.
std::string VirtualScannerProcess::Command(const std::string& line, DWORD timeoutMs) {
    if (outOfStep_ || !Send(line)) return {};
    std::optional<std::string> answer = NextLine(timeoutMs);
    // Its answer may still come, and would be read as the next command's.
    if (!answer) outOfStep_ = true;
    return answer.value_or(std::string());
}

// The child sees the end of its input, which ends it just as quit does.
void VirtualScannerProcess::CloseInput() { input_.reset(); }

// A time-out of 0 only asks whether the child has ended.
std::optional<DWORD> VirtualScannerProcess::WaitForExit(DWORD timeoutMs) {
    if (::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

// TerminateProcess returns before the process is gone, hence the wait, itself limited to 10
// seconds.
void VirtualScannerProcess::Kill() {
    ::TerminateProcess(process_.get(), 9);
    ::WaitForSingleObject(process_.get(), 10000);
}

}  // namespace virtual_scanner
