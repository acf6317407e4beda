/*
 * Runs tasks on a thread of their own and lets the caller wait for each with a deadline. Run puts
 * a task into the one slot in Shared, sets wake and waits for the task's done event; ThreadBody
 * takes the task out, runs it on the controls it owns and pumps window messages between tasks.
 * Start must come first, then CreateControl, since the other tasks need the first control. A
 * missed deadline sets givenUp_, after which Run refuses further tasks and the destructor detaches
 * the thread unless it has ended.
 */
#include "tool/check/ControlThread.h"

#include "platform/com/ComApartment.h"
#include "platform/com/ComError.h"
#include "platform/diag/Guarded.h"
#include "platform/sync/Mutex.h"
#include "platform/win/UniqueHandle.h"
#include "tool/check/EventRecorder.h"

#include <mutex>

namespace tool::check {

using platform::win::UniqueKernelHandle;

namespace {

// How long the control thread may take to let its controls go when the run ends.
constexpr DWORD kEndTimeoutMs = 10000;

// One task and its outcome; shared with the control thread, so that a task the main thread
// stopped waiting for can still finish into it.
struct TaskState {
    ControlThread::Task task;
    // Manual-reset and made afresh for each task, so a late finish signals its own task and cannot
    // be taken for the end of another.
    UniqueKernelHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool failed = false;         // written by the control thread before done is set
    // Stays S_OK when the exception was not a ComError, so a failed task does not always carry a
    // failing code.
    HRESULT code = S_OK;         // of a COM-level failure
    std::wstring failure;
};

// Member order matters: the recorders are built from the hosts' scanners and the logs, so both
// must be declared before recorders_.
class HostedControls final : public Controls {
public:
    HostedControls(const opos_client::ControlFactory& factory, EventLog& first, EventLog& second)
        : logs_{&first, &second},
          hosts_{opos_client::ControlHost(factory), opos_client::ControlHost(factory)},
          recorders_{EventRecorder(hosts_[0].Scanner(), first), EventRecorder(hosts_[1].Scanner(), second)} {}
    // Members are destroyed in reverse order, recorders before hosts. Destroying the controls here
    // first means they are gone while the recorders that receive their events still exist.
    ~HostedControls() override {
        hosts_[1].Destroy();
        hosts_[0].Destroy();
    }

    HRESULT CreateFirst() override { return hosts_[0].Create(nullptr, recorders_[0]); }
    opos_client::COposScanner& Scanner(int control) override { return hosts_[control == 0 ? 0 : 1].Scanner(); }
    // Asking again once the second control exists answers S_OK and creates nothing; after a
    // failure hasSecond_ is still false, so the next call tries again.
    HRESULT CreateSecond() override { return hasSecond_ ? S_OK : Created(hosts_[1].Create(nullptr, recorders_[1])); }
    bool HasSecond() const override { return hasSecond_; }
    size_t EventCount(int control) const override { return logs_[control == 0 ? 0 : 1]->Count(); }

private:
    HRESULT Created(HRESULT hr) {
        hasSecond_ = SUCCEEDED(hr);
        return hr;
    }
    EventLog* logs_[2];
    opos_client::ControlHost hosts_[2];
    EventRecorder recorders_[2];
    bool hasSecond_ = false;
};

}  // namespace

struct ControlThread::Shared {
    opos_client::ControlFactory factory;
    EventLog events[2];
    // Auto-reset: a signal given while the thread is busy is kept until its next wait. Several
    // signals can merge into one, which is why the loop looks at both next and stopping on each
    // wake.
    UniqueKernelHandle wake{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // a task or the stop
    // Manual-reset, so it can be asked more than once, as when Stop times out and the destructor
    // looks again.
    UniqueKernelHandle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // the thread is done with us

    platform::sync::Mutex lock;  // guards next and stopping
    std::shared_ptr<TaskState> next;
    bool stopping = false;
};

namespace {

// Catches whatever the task throws, so that done is set on success and failure alike and the loop
// goes on. The outcome is written before the event is set, which lets the waiting thread read it
// without a lock.
void RunTask(TaskState& state, Controls& controls) {
    try {
        state.task(controls);
    } catch (const platform::com::ComError& error) {
        state.failed = true;
        state.code = error.Code();
        state.failure = error.Text();
    } catch (...) {
        state.failed = true;
        state.failure = L"the call failed with an unexpected exception";
        platform::diag::LogCurrentException("check", "control task");
    }
    ::SetEvent(state.done.get());
}

// Empties the queue and returns without blocking, so the caller goes back to a wait that also
// watches wake.
void PumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void ThreadBody(const std::shared_ptr<ControlThread::Shared>& shared) {
    // Declared outside the inner block so that the controls are destroyed before the apartment is
    // left.
    platform::com::ComApartment apartment;
    MSG peek;
    ::PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from now on
    {
        HostedControls controls(shared->factory, shared->events[0], shared->events[1]);
        for (;;) {
            // Idle until the main thread hands over a task or ends the run; the control's
            // events meanwhile come in through the message queue.
            HANDLE wake = shared->wake.get();
            // MWMO_INPUTAVAILABLE also wakes the thread for messages that are already queued but
            // were seen by an earlier peek; without it such a message could lie there until a new
            // one came.
            const DWORD woken = ::MsgWaitForMultipleObjectsEx(1, &wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woken == WAIT_OBJECT_0) {
                std::shared_ptr<TaskState> task;
                bool stopping = false;
                {
                    std::lock_guard<platform::sync::Mutex> hold(shared->lock);
                    // The move leaves next null, so a wake that only announces the stop does not
                    // run an old task again.
                    task = std::move(shared->next);
                    stopping = shared->stopping;
                }
                // Runs without the lock, or a hung task would also block the main thread when it
                // wants to set stopping. A task handed over before the stop still runs, because
                // stopping is tested after it.
                if (task) RunTask(*task, controls);
                if (stopping) break;
                {
                    // A task the main thread gave up on may end here long after: stop then.
                    std::lock_guard<platform::sync::Mutex> hold(shared->lock);
                    if (shared->stopping) break;
                }
            }
            PumpMessages();
        }
    }
    ::SetEvent(shared->ended.get());
}

}  // namespace

ControlThread::ControlThread(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

std::unique_ptr<ControlThread> ControlThread::Start(opos_client::ControlFactory factory, std::wstring* why) {
    auto shared = std::make_shared<Shared>();
    shared->factory = std::move(factory);
    if (!shared->wake || !shared->ended) {
        *why = L"cannot make the control thread's events (error " + std::to_wstring(::GetLastError()) + L")";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ControlThread> thread(new ControlThread(shared));
    // The thread captures shared by value and so keeps the state alive even after the
    // ControlThread object has gone.
    thread->thread_ = std::thread([shared] {
        // An exception out of ThreadBody skips the SetEvent at its end; ended is then set here, so
        // that Stop need not run into its timeout.
        if (!platform::diag::RunGuarded("check", "control thread", [&] { ThreadBody(shared); })) {
            ::SetEvent(shared->ended.get());
        }
    });
    return thread;
}

HRESULT ControlThread::CreateControl(DWORD timeoutMs, std::wstring* why) {
    HRESULT code = S_OK;
    const End created = Run(
        [](Controls& controls) {
            // A task returns nothing, so a failing HRESULT leaves it as a ComError, which RunTask
            // stores and Run copies into code.
            const HRESULT made = controls.CreateFirst();
            if (FAILED(made)) throw platform::com::ComError(made, L"");
        },
        timeoutMs, why, &code);
    if (created == End::Done) return S_OK;
    if (created == End::TimedOut) {
        *why = L"creating the OPOS.Scanner control did not return within " + std::to_wstring(timeoutMs / 1000) + L" s";
        return E_FAIL;
    }
    // Run can fail with code still S_OK (an exception of another kind, or a thread already given
    // up); E_FAIL keeps that from looking like success.
    return FAILED(code) ? code : E_FAIL;
}

bool ControlThread::Stop(DWORD timeoutMs) {
    // Calling it again is harmless: true when the thread was joined before, false when it was
    // given up.
    if (givenUp_ || !thread_.joinable()) return !givenUp_;
    {
        std::lock_guard<platform::sync::Mutex> hold(shared_->lock);
        shared_->stopping = true;
    }
    ::SetEvent(shared_->wake.get());
    if (!WaitForEnd(timeoutMs)) {
        givenUp_ = true;
        return false;
    }
    thread_.join();  // past `ended` the thread only returns
    return true;
}

ControlThread::~ControlThread() {
    if (!givenUp_) Stop(kEndTimeoutMs);
    if (!thread_.joinable()) return;
    // Reached with a thread given up by Run or by the Stop above. The zero timeout just asks
    // whether it has ended meanwhile; a std::thread still joinable at its destruction would
    // terminate the program, hence join or detach.
    if (WaitForEnd(0)) {
        thread_.join();
    } else {
        thread_.detach();  // stuck in the service object: the process ends without it
    }
}

// For the main thread alone: givenUp_ has no lock, and a task calling Run would wait for its own
// thread. As a timed-out task may still be running after the return, it must own what it captures
// and not refer to the caller's locals.
ControlThread::End ControlThread::Run(Task task, DWORD timeoutMs, std::wstring* failure, HRESULT* code) {
    if (givenUp_) {
        *failure = L"the control thread was given up";
        return End::Failed;
    }
    auto state = std::make_shared<TaskState>();
    state->task = std::move(task);
    if (!state->done) {
        *failure = L"cannot make an event (error " + std::to_wstring(::GetLastError()) + L")";
        return End::Failed;
    }
    {
        std::lock_guard<platform::sync::Mutex> hold(shared_->lock);
        // One slot is enough, because Run returns only when the task is done or the thread is
        // given up, and then no further task is accepted.
        shared_->next = state;
    }
    ::SetEvent(shared_->wake.get());
    if (::WaitForSingleObject(state->done.get(), timeoutMs) != WAIT_OBJECT_0) {
        givenUp_ = true;
        {
            std::lock_guard<platform::sync::Mutex> hold(shared_->lock);
            shared_->stopping = true;  // should the call ever return, the thread ends after it
        }
        ::SetEvent(shared_->wake.get());
        return End::TimedOut;
    }
    if (state->failed) {
        *failure = state->failure;
        if (code) *code = state->code;
        return End::Failed;
    }
    return End::Done;
}

const EventLog& ControlThread::Events(int control) const { return shared_->events[control == 0 ? 0 : 1]; }

bool ControlThread::WaitForEnd(DWORD timeoutMs) const {
    return ::WaitForSingleObject(shared_->ended.get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace tool::check
