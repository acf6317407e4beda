// Waiting on a thread that owns windows. Other threads may be blocked in SendMessage to this
// thread's windows (a control object raising events on its creating thread does that); a plain
// WaitForSingleObject here would then deadlock against them. These waits handle messages sent to
// the thread while they wait, and nothing else: posted and input messages stay queued, so no
// user action is handled in the middle of the caller's work.
#pragma once

#include "platform/win/TickCount.h"

#include <windows.h>

namespace platform::win {

// WAIT_OBJECT_0 when handle was signalled, WAIT_TIMEOUT or WAIT_FAILED otherwise (WAIT_ABANDONED
// for an abandoned mutex).
inline DWORD WaitHandlingSentMessages(HANDLE handle, DWORD timeoutMs = INFINITE) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) wait = TicksRemaining(start, ::GetTickCount(), timeoutMs);
        const DWORD result = ::MsgWaitForMultipleObjectsEx(1, &handle, wait, QS_SENDMESSAGE, 0);
        if (result != WAIT_OBJECT_0 + 1) return result;
        // Peeking dispatches every message sent to this thread; PM_QS_SENDMESSAGE removes nothing else.
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace platform::win
