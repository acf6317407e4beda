// One overlapped operation on a pipe or file handle, run to its end with a deadline: what every
// bounded pipe exchange of ours (a command to a running virtual scanner, a helper program's
// output) is built from. A wait that passes its time or sees the stop event cancels the
// operation and waits for the cancel to land, so the caller's buffer is free on return.
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace platform::win {

enum class IoEnd { Done, MoreData, Failed, TimedOut, Stopped };

// start(OVERLAPPED*) begins the operation (ReadFile, WriteFile, ConnectNamedPipe ...) and returns
// its BOOL. timeoutMs INFINITE: no deadline (only for a wait that stop ends); stop may be null.
// ERROR_PIPE_CONNECTED counts as Done, ERROR_MORE_DATA as MoreData (the bytes read are in *bytes).
template <class Start>
IoEnd RunOverlapped(HANDLE handle, HANDLE stop, DWORD timeoutMs, Start start, DWORD* bytes, DWORD* error) {
    *bytes = 0;
    *error = 0;
    UniqueKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        *error = ::GetLastError();
        return IoEnd::Failed;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    if (!start(&overlapped)) {
        const DWORD started = ::GetLastError();
        if (started == ERROR_PIPE_CONNECTED) return IoEnd::Done;
        if (started == ERROR_MORE_DATA) {
            ::GetOverlappedResult(handle, &overlapped, bytes, TRUE);
            return IoEnd::MoreData;
        }
        if (started != ERROR_IO_PENDING) {
            *error = started;
            return IoEnd::Failed;
        }
        HANDLE waits[2] = {done.get(), stop};
        const DWORD waited = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
        if (waited != WAIT_OBJECT_0) {
            ::CancelIoEx(handle, &overlapped);
            ::GetOverlappedResult(handle, &overlapped, bytes, TRUE);
            return waited == WAIT_OBJECT_0 + 1 ? IoEnd::Stopped : IoEnd::TimedOut;
        }
    }
    if (::GetOverlappedResult(handle, &overlapped, bytes, FALSE)) return IoEnd::Done;
    *error = ::GetLastError();
    return *error == ERROR_MORE_DATA ? IoEnd::MoreData : IoEnd::Failed;
}

// Reads one message (or what is there, up to limit bytes) into text.
inline IoEnd ReadOverlapped(HANDLE handle, HANDLE stop, DWORD timeoutMs, std::string& text, DWORD limit,
                            DWORD* error) {
    text.assign(limit, '\0');
    DWORD bytes = 0;
    const IoEnd end = RunOverlapped(
        handle, stop, timeoutMs, [&](OVERLAPPED* o) { return ::ReadFile(handle, text.data(), limit, nullptr, o); },
        &bytes, error);
    text.resize(bytes);
    return end;
}

inline IoEnd WriteOverlapped(HANDLE handle, HANDLE stop, DWORD timeoutMs, const std::string& text, DWORD* error) {
    DWORD bytes = 0;
    return RunOverlapped(
        handle, stop, timeoutMs,
        [&](OVERLAPPED* o) { return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), nullptr, o); },
        &bytes, error);
}

}  // namespace platform::win
