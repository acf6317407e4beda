#include "tool/check/ExternalCommand.h"

#include "platform/text/TextConversion.h"
#include "platform/win/CommandLine.h"
#include "platform/win/OverlappedIo.h"
#include "platform/win/PrivatePipe.h"
#include "platform/win/ProcessJob.h"
#include "platform/win/StartProgram.h"
#include "platform/win/UniqueHandle.h"

#include <bcrypt.h>

#include <algorithm>
#include <memory>

namespace tool::check {
namespace {

using platform::win::IoEnd;
using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;

// How long the end of a job's processes may take once they are told to end: termination is
// prompt, this only bounds a system that does not say so.
constexpr DWORD kEndWaitMs = 5000;

std::wstring ErrorText(DWORD error) { return L"error " + std::to_wstring(error); }

// A name nobody can guess in advance and take first: 128 random bits.
bool NewPipeName(std::wstring* name) {
    unsigned char bits[16];
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bits, sizeof bits, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    static const wchar_t kHex[] = L"0123456789abcdef";
    *name = L"\\\\.\\pipe\\ScanvettaCheck-";
    for (unsigned char b : bits) {
        *name += kHex[b >> 4];
        *name += kHex[b & 15];
    }
    return true;
}

DWORD Remaining(ULONGLONG deadline) {
    const ULONGLONG now = ::GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// The list of the handles a child inherits (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): only these, not
// every inheritable handle of the process.
class InheritedHandles {
public:
    bool Set(const std::vector<HANDLE>& handles) {
        handles_ = handles;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.reset(new unsigned char[size]);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
        initialised_ = true;
        return ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                           handles_.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    ~InheritedHandles() {
        if (initialised_) ::DeleteProcThreadAttributeList(List());
    }
    LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()); }

private:
    std::vector<HANDLE> handles_;  // the list points into it
    std::unique_ptr<unsigned char[]> storage_;
    bool initialised_ = false;
};

// An inheritable handle for the child's standard error: a copy of ours, or the NUL device where
// we have none.
UniqueKernelHandle InheritableErrors() {
    HANDLE copy = nullptr;
    const HANDLE ours = ::GetStdHandle(STD_ERROR_HANDLE);
    if (ours && ours != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return UniqueKernelHandle(copy);
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    copy = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    return UniqueKernelHandle(copy == INVALID_HANDLE_VALUE ? nullptr : copy);
}

}  // namespace

CommandOutcome RunCommand(const std::vector<std::wstring>& arguments, DWORD timeoutMs, bool errorsToOutput) {
    CommandOutcome outcome;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    const std::wstring shown = platform::win::JoinArguments(arguments);
    if (arguments.empty()) {
        outcome.why = L"the command is empty";
        return outcome;
    }
    auto failed = [&](const std::wstring& what, DWORD error = ::GetLastError()) {
        outcome.why = what + L" (" + ErrorText(error) + L")";
        return outcome;
    };

    DWORD error = 0;
    std::wstring pipeName;
    if (!NewPipeName(&pipeName)) return failed(L"cannot make a pipe name for the output of " + shown, 0);
    UniqueFileHandle ours = platform::win::CreatePrivatePipe(pipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                                             PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                                             0, 4096, &error);
    if (!ours) return failed(L"cannot make a pipe for the output of " + shown, error);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    UniqueFileHandle output(::CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0, nullptr));
    UniqueFileHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                         OPEN_EXISTING, 0, nullptr));
    UniqueKernelHandle errors = errorsToOutput ? UniqueKernelHandle() : InheritableErrors();
    if (!output || !input || (!errorsToOutput && !errors)) return failed(L"cannot connect the output of " + shown);

    std::optional<platform::win::ProcessJob> job = platform::win::ProcessJob::Create(&error);
    if (!job) return failed(L"cannot make a job object for " + shown, error);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = errorsToOutput ? output.get() : errors.get();
    InheritedHandles inheritedHandles;
    std::vector<HANDLE> handles = {input.get(), output.get()};
    if (!errorsToOutput) handles.push_back(errors.get());
    if (!inheritedHandles.Set(handles)) return failed(L"cannot hand " + shown + L" its standard handles");
    startup.lpAttributeList = inheritedHandles.List();

    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    if (!platform::win::StartProgram(arguments[0].c_str(), shown, true, startup.StartupInfo, started,
                                     EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED)) {
        return failed(L"cannot start " + shown);
    }
    UniqueKernelHandle process(started.hProcess);
    UniqueKernelHandle thread(started.hThread);
    if (!job->Assign(process.get())) {
        const DWORD assignError = ::GetLastError();
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), kEndWaitMs);
        return failed(L"cannot put " + shown + L" into a job object", assignError);
    }
    ::ResumeThread(thread.get());
    output.reset();  // the child's copy is the only writer left: its end (and its children's) is our end of input
    input.reset();
    errors.reset();

    // Read to the end of the output, within the deadline and the cap whatever the program writes.
    bool outputEnded = false;
    bool tooMuch = false;
    std::string chunk;
    while (Remaining(deadline) > 0) {
        const IoEnd end = platform::win::ReadOverlapped(ours.get(), nullptr, Remaining(deadline), chunk, 4096, &error);
        if (end == IoEnd::TimedOut) break;
        if (end != IoEnd::Done && end != IoEnd::MoreData) {
            outputEnded = true;  // ERROR_BROKEN_PIPE: every writer has gone
            break;
        }
        if (outcome.output.size() + chunk.size() > kMaxOutputBytes) {
            outcome.output.append(chunk, 0, kMaxOutputBytes - outcome.output.size());
            tooMuch = true;
            break;
        }
        outcome.output += chunk;
    }
    std::string first = outcome.output.substr(0, outcome.output.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    outcome.firstLine = platform::text::WideFromUtf8(first);

    const bool processEnded =
        !tooMuch && ::WaitForSingleObject(process.get(), outputEnded ? Remaining(deadline) : 0) == WAIT_OBJECT_0;
    // Whatever still runs of it (the program, or what it started and left behind) ends here.
    if (!job->EndAll(kEndWaitMs)) {
        outcome.why = shown + L" and what it started could not be ended";
        return outcome;
    }
    const std::wstring seconds = std::to_wstring(timeoutMs / 1000) + L" s";
    if (tooMuch) {
        outcome.why = shown + L" wrote more than " + std::to_wstring(kMaxOutputBytes / 1024) + L" KiB of output";
        return outcome;
    }
    if (!processEnded) {
        outcome.why = shown + L" did not end within " + seconds;
        return outcome;
    }
    if (!outputEnded) {
        outcome.why = shown + L" ended, but what it started kept its output open for " + seconds;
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
