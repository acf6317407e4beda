// The thread the OPOS control lives on, so that no call into it can hang the run.
//
// A control is an apartment object: it must be called on the thread that created it, and it
// raises its events through that thread's message loop. A call into a service object that never
// returns cannot be cancelled, only waited for. So the control thread (a single-threaded
// apartment with a message loop) creates the control, makes every call the checks ask for and
// delivers the events, while the main thread hands it one task at a time and waits for each with
// a deadline. A task that misses its deadline leaves the control thread stuck inside the service
// object: the thread is given up (never handed another task, joined only if it ends after all),
// the main thread writes what it has, and the program ends with TerminateProcess (Main.cpp),
// which neither waits for the thread nor runs DLL detach code that could wait on what it holds. Everything the thread touches (the task queue, the event logs, a task's result) is held by
// shared ownership, so a given-up thread that returns late writes into nothing that has gone.
#pragma once

#include "opos_client/COposScanner.h"
#include "opos_client/ControlHost.h"
#include "tool/check/EventLog.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tool::check {

// What lives on the control thread: two controls (the second for the claim checks, created on
// demand) with their events connected to the logs. Touched only by tasks, on that thread.
class Controls {
public:
    virtual ~Controls() = default;
    virtual opos_client::COposScanner& Scanner(int control) = 0;
    // Creates control 0 and connects its events (the control thread's first task).
    virtual HRESULT CreateFirst() = 0;
    // Creates control 1 (the second) and connects its events; the HRESULT of the failing step.
    virtual HRESULT CreateSecond() = 0;
    virtual bool HasSecond() const = 0;
    // Events recorded so far for control: taken inside a task, it tells the events raised during
    // the call from those after it returned.
    virtual size_t EventCount(int control) const = 0;
};

class ControlThread {
public:
    using Task = std::function<void(Controls&)>;
    enum class End { Done, Failed, TimedOut };

    // Starts the thread; nullptr and *why when it cannot.
    static std::unique_ptr<ControlThread> Start(opos_client::ControlFactory factory, std::wstring* why);
    // Creates the first control on the thread and connects its events, within timeoutMs: S_OK,
    // the failing HRESULT, or E_FAIL with *why when it did not return (the thread is given up).
    HRESULT CreateControl(DWORD timeoutMs, std::wstring* why);
    // Stops the thread (its controls are let go there) and joins it; false, and the thread given
    // up, when it does not end within timeoutMs. Closes nothing on the control (the checks did).
    bool Stop(DWORD timeoutMs);
    // Stop, unless given up; a given-up thread is joined if it has ended, else left to the
    // process's end.
    ~ControlThread();
    ControlThread(const ControlThread&) = delete;
    ControlThread& operator=(const ControlThread&) = delete;

    // Runs task on the control thread and waits at most timeoutMs. Failed: the task threw (a
    // COM-level failure of the control), *failure says what. TimedOut: the thread is given up.
    End Run(Task task, DWORD timeoutMs, std::wstring* failure, HRESULT* code = nullptr);

    const EventLog& Events(int control) const;
    bool GivenUp() const { return givenUp_; }
    // After giving up: waits until the thread has finished (a test that has let its hung call
    // return); true when it did within timeoutMs.
    bool WaitForEnd(DWORD timeoutMs) const;

    struct Shared;

private:
    explicit ControlThread(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool givenUp_ = false;  // main thread only
};

}  // namespace tool::check
