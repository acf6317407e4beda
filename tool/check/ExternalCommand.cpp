#include "tool/check/ExternalCommand.h"

#include "platform/text/TextConversion.h"
#include "platform/win/CommandLine.h"
#include "platform/win/OverlappedIo.h"
#include "platform/win/StartProgram.h"
#include "platform/win/UniqueHandle.h"

#include <algorithm>
#include <atomic>

namespace tool::check {
namespace {

using platform::win::IoEnd;
using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;

std::wstring ErrorText(DWORD error) { return L"error " + std::to_wstring(error); }

std::wstring NewPipeName() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\ScanvettaCheck-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter);
}

DWORD Remaining(DWORD start, DWORD timeoutMs) {
    const DWORD elapsed = ::GetTickCount() - start;
    return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
}

}  // namespace

CommandOutcome RunCommand(const std::vector<std::wstring>& arguments, DWORD timeoutMs, bool errorsToOutput) {
    CommandOutcome outcome;
    const DWORD start = ::GetTickCount();
    const std::wstring shown = platform::win::JoinArguments(arguments);
    if (arguments.empty()) {
        outcome.why = L"the command is empty";
        return outcome;
    }

    const std::wstring pipeName = NewPipeName();
    UniqueFileHandle ours(::CreateNamedPipeW(pipeName.c_str(),
                                             PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                             PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0,
                                             nullptr));
    if (!ours) {
        outcome.why = L"cannot make a pipe for the output of " + shown + L" (" + ErrorText(::GetLastError()) + L")";
        return outcome;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    UniqueFileHandle output(::CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
    UniqueFileHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                         OPEN_EXISTING, 0, nullptr));
    if (!output || !input) {
        outcome.why = L"cannot connect the output of " + shown + L" (" + ErrorText(::GetLastError()) + L")";
        return outcome;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = errorsToOutput ? output.get() : ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!platform::win::StartProgram(nullptr, shown, true, startup, started)) {
        outcome.why = L"cannot start " + shown + L" (" + ErrorText(::GetLastError()) + L")";
        return outcome;
    }
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    output.reset();  // the child's copy is the only writer left: its end is our end of input
    input.reset();

    // Read to the end of the output, keeping at most kMaxOutputBytes, so that a chatty program
    // never blocks on a full pipe.
    std::string chunk;
    for (;;) {
        DWORD error = 0;
        const IoEnd end =
            platform::win::ReadOverlapped(ours.get(), nullptr, Remaining(start, timeoutMs), chunk, 4096, &error);
        if (end != IoEnd::Done && end != IoEnd::MoreData) break;  // ERROR_BROKEN_PIPE: every writer has gone
        outcome.output.append(chunk, 0, std::min(chunk.size(), kMaxOutputBytes - outcome.output.size()));
    }
    std::string first = outcome.output.substr(0, outcome.output.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    outcome.firstLine = platform::text::WideFromUtf8(first);

    if (::WaitForSingleObject(process.get(), Remaining(start, timeoutMs)) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 5000);  // the end of a terminated process is prompt
        outcome.why = shown + L" did not end within " + std::to_wstring(timeoutMs / 1000) + L" s";
        return outcome;
    }
    outcome.ended = true;
    ::GetExitCodeProcess(process.get(), &outcome.exitCode);
    if (outcome.exitCode != 0) {
        outcome.why = shown + L" ended with exit code " + std::to_wstring(outcome.exitCode);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tool::check
