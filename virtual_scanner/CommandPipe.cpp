/*
 * Carries one-line text commands to a running scanner over a named pipe, one message each way per
 * connection. On the server side, Reserve claims the pipe name, Serve starts a thread that handles
 * clients one after another, and the destructor signals stop_ and joins it. On the client side,
 * SendCommand opens the pipe, sends and reads within one time limit, and RunSend turns the outcome
 * into output and an exit code.
 */
#include "virtual_scanner/CommandPipe.h"

#include "platform/diag/Guarded.h"
#include "platform/text/TextConversion.h"
#include "platform/win/OverlappedIo.h"
#include "platform/win/PrivatePipe.h"

#include <cstdio>
#include <vector>

namespace virtual_scanner {
namespace {

using platform::win::UniqueFileHandle;
using platform::win::UniqueKernelHandle;
using platform::win::IoEnd;
using platform::win::RunOverlapped;
constexpr auto Read = platform::win::ReadOverlapped;
constexpr auto Write = platform::win::WriteOverlapped;

// Serves as the pipe's buffer size and as the limit for reads whose content is thrown away.
constexpr DWORD kPipeBufferBytes = 4096;

std::string SystemText(DWORD error) {
    char number[16];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
    return number;
}

}  // namespace

// Server and client both build the name here, so they meet only when given the same instance.
std::wstring CommandPipeName(const std::string& instance) {
    return L"\\\\.\\pipe\\MorvantixVirtualScanner-" + platform::text::WidenLatin1(instance);
}

// ---- server ------------------------------------------------------------------------------------

std::unique_ptr<CommandPipe> CommandPipe::Reserve(const std::string& instance, std::string* why) {
    const std::wstring name = CommandPipeName(instance);
    DWORD error = 0;
    // Creating the pipe claims the name before any thread exists, so a second scanner of the same
    // instance learns of the clash at once.
    UniqueFileHandle pipe = platform::win::CreatePrivatePipe(
        name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kPipeBufferBytes,
        kPipeBufferBytes, &error);
    if (!pipe) {
        *why = platform::win::PipeNameTaken(error)
                   ? "the command pipe " + platform::text::NarrowAscii(name) + " is taken: a virtual scanner of instance " +
                         instance + " already runs, or another program made a pipe of that name"
                   : "cannot serve commands for instance " + instance + " (" + SystemText(error) + ")";
        return nullptr;
    }
    // Manual reset: once set, the event stays signalled, so every later wait on the pipe thread
    // sees it too.
    UniqueKernelHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) {
        *why = "cannot serve commands (" + SystemText(::GetLastError()) + ")";
        return nullptr;
    }
    return std::unique_ptr<CommandPipe>(new CommandPipe(std::move(pipe), std::move(stop)));
}

CommandPipe::CommandPipe(UniqueFileHandle pipe, UniqueKernelHandle stop)
    : pipe_(std::move(pipe)), stop_(std::move(stop)) {}

// Call it at most once, since assigning to a thread that is still joinable terminates the program.
// The interpreter is stored before the thread starts and runs on that thread.
void CommandPipe::Serve(Interpreter interpreter) {
    interpreter_ = std::move(interpreter);
    thread_ = std::thread([this] {
        if (!platform::diag::RunGuarded("scanner", "command pipe", [this] { Loop(); })) {
            std::fprintf(stderr, "virtual scanner: the command pipe failed and serves no more commands\n");
        }
    });
}

CommandPipe::~CommandPipe() {
    ::SetEvent(stop_.get());
    // Not joinable if Serve was never called. The join comes before the members are destroyed,
    // because Loop uses both handles until it returns; a command still being interpreted is waited
    // for.
    if (thread_.joinable()) thread_.join();
}

void CommandPipe::Loop() {
    for (;;) {
        DWORD bytes = 0;
        DWORD error = 0;
        // The wait for the next client has no deadline of its own: it is the pipe's idle state,
        // which the destructor ends through stop_.
        const IoEnd connected = RunOverlapped(
            pipe_.get(), stop_.get(), INFINITE, [&](OVERLAPPED* o) { return ::ConnectNamedPipe(pipe_.get(), o); },
            &bytes, &error);
        if (connected == IoEnd::Stopped) return;
        // ERROR_NO_DATA means a client connected and closed again before it was served, which is
        // not worth a message. Whatever the result, the pipe is then disconnected, as the same
        // instance must be free for the next client.
        if (connected == IoEnd::Done) ServeOneClient();
        else if (error != ERROR_NO_DATA) std::fprintf(stderr, "virtual scanner: command pipe: %s\n", SystemText(error).c_str());
        ::DisconnectNamedPipe(pipe_.get());
        // ServeOneClient returns nothing, so a stop that arrived while it ran is picked up here,
        // with a wait of zero.
        if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
    }
}

// Handles one exchange: read a command, answer it, wait for the client to leave. Rejected commands
// get an answer beginning with "error:" and never reach the interpreter.
void CommandPipe::ServeOneClient() {
    std::string line;
    DWORD error = 0;
    IoEnd read = Read(pipe_.get(), stop_.get(), kClientWaitMs, line, kMaxCommandBytes, &error);
    std::string answer;
    if (read == IoEnd::MoreData) {
        // The rest of an over-long command is read and dropped, so the answer is the next message.
        std::string rest;
        while (read == IoEnd::MoreData) read = Read(pipe_.get(), stop_.get(), kClientWaitMs, rest, kPipeBufferBytes, &error);
        answer = "error: a command takes at most " + std::to_string(kMaxCommandBytes) + " bytes";
    } else if (read != IoEnd::Done) {
        return;  // the client went away, or took too long, or the scanner ends
    } else if (line.find_first_of("\r\n") != std::string::npos) {
        answer = "error: one command line per message";
    } else if (line == "quit") {
        answer = "error: quit is taken only from the scanner's standard input";
    } else {
        answer = interpreter_(line);
    }
    // SendCommand reads with the same limit, so a longer answer is cut here.
    if (answer.size() > kMaxAnswerBytes) answer.resize(kMaxAnswerBytes);
    if (Write(pipe_.get(), stop_.get(), kClientWaitMs, answer, &error) != IoEnd::Done) return;
    // Disconnecting drops an answer the client has not read yet: wait until it has gone (this
    // read ends with a broken pipe), as long as a client may take. It sends nothing more.
    std::string more;
    Read(pipe_.get(), stop_.get(), kClientWaitMs, more, kPipeBufferBytes, &error);
}

// ---- client ------------------------------------------------------------------------------------

SendResult SendCommand(const std::string& instance, const std::string& line, DWORD timeoutMs) {
    // Paths that fail after the scanner was found set only the answer text and leave the outcome
    // at its default.
    SendResult result;
    const std::wstring name = CommandPipeName(instance);
    const DWORD start = ::GetTickCount();
    auto remaining = [&] {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. Opening, sending and reading all draw on this one allowance.
        const DWORD elapsed = ::GetTickCount() - start;
        return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
    };
    UniqueFileHandle pipe;
    // WaitNamedPipeW only reports that an instance is free and does not open it. Another client
    // may take it first, so the open is tried again.
    for (;;) {
        // SECURITY_IDENTIFICATION lets the server learn who the client is but not act in its name.
        pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe) break;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            result.outcome = SendResult::Outcome::NoScanner;
            return result;
        }
        // Another client is being served: wait for the pipe within what is left.
        if (error != ERROR_PIPE_BUSY || remaining() == 0 || !::WaitNamedPipeW(name.c_str(), remaining())) {
            result.answer = error == ERROR_PIPE_BUSY ? "the scanner is busy with another client"
                                                     : "cannot reach the scanner (" + SystemText(error) + ")";
            return result;
        }
    }
    // A client's handle starts in byte mode; message mode keeps the answer's boundary.
    DWORD mode = PIPE_READMODE_MESSAGE;
    DWORD error = 0;
    if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
        result.answer = "cannot reach the scanner (" + SystemText(::GetLastError()) + ")";
        return result;
    }
    if (Write(pipe.get(), nullptr, remaining(), line, &error) != IoEnd::Done) {
        result.answer = "the command could not be sent" + (error ? " (" + SystemText(error) + ")" : std::string());
        return result;
    }
    std::string answer;
    const IoEnd read = Read(pipe.get(), nullptr, remaining(), answer, kMaxAnswerBytes, &error);
    if (read == IoEnd::TimedOut) {
        result.answer = "no answer from the scanner within " + std::to_string(timeoutMs) + " ms";
    } else if (read != IoEnd::Done && read != IoEnd::MoreData) {
        result.answer = "no answer from the scanner (" + SystemText(error) + ")";
    } else {
        result.outcome = SendResult::Outcome::Answered;
        result.answer = answer;
    }
    return result;
}

// Returns 0 when the answer begins with "ok", 1 when sending failed or the scanner answered
// otherwise, and 2 when no scanner runs.
int RunSend(const std::string& instance, const std::string& line) {
    constexpr DWORD kSendTimeoutMs = 10000;
    const SendResult sent = SendCommand(instance, line, kSendTimeoutMs);
    if (sent.outcome == SendResult::Outcome::NoScanner) {
        std::fprintf(stderr, "error: no virtual scanner of instance %s runs\n", instance.c_str());
        return 2;
    }
    if (sent.outcome == SendResult::Outcome::Failed || sent.answer.rfind("ok", 0) != 0) {
        std::fprintf(stderr, "%s%s\n", sent.outcome == SendResult::Outcome::Failed ? "error: " : "",
                     sent.answer.c_str());
        return 1;
    }
    // The label a scan carries follows its three-character symbology code (ScannerCommand.h).
    std::string printed;
    // The label starts at index 8, after "scan " and three more characters: "scan abc123" prints
    // "123".
    if (line.rfind("scan ", 0) == 0) {
        printed = line.size() > 8 ? line.substr(8) : std::string();
    } else if (sent.answer.size() > 3) {
        // Skips "ok" and the character after it, so "ok 5" prints "5" and a bare "ok" leaves
        // nothing to print.
        printed = sent.answer.substr(3);
    }
    // A scan prints its line even when the label is empty; other commands print only if there is
    // text.
    if (!printed.empty() || line.rfind("scan ", 0) == 0) std::printf("%s\n", printed.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace virtual_scanner
