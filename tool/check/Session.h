// What every check works with: the control (through the control thread, each call bounded by the
// run's timeout), the sources of scans and hot plug, the events, and verdicts thrown as
// exceptions so that a check reads as the rule it checks:
//
//   s.Arrange(DeviceState::Claimed);
//   s.ExpectResult(s.Method(L"CheckHealth(internal)", [](COposScanner& c) { return c.CheckHealth(1); }),
//                  OPOS_E_DISABLED, L"CheckHealth needs an enabled device (E_DISABLED)");
//
// A failed expectation throws CheckFailed (the check fails, the run goes on), a missing source
// CheckSkipped, a call that does not return within the timeout CallHung (the check fails and the
// run ends: the control thread is stuck in the service object). Lambdas given to Call run on the
// control thread and may outlive the call that gave them (when it hangs): capture by value.
#pragma once

#include "opos_client/COposScanner.h"
#include "tool/check/CheckOptions.h"
#include "tool/check/ControlThread.h"
#include "tool/check/Sources.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tool::check {

struct CheckFailed {
    std::wstring message;  // the rule and what was expected and found, one line
};
struct CheckSkipped {
    std::wstring why;
};
struct CallHung {
    std::wstring message;
};

// The life-cycle step the checks left the first control in, as far as the run knows.
enum class DeviceState { Closed, Opened, Claimed, Enabled, Unknown };

// How long a check watches for something that must not happen (an event while frozen, after
// release): long enough for a service object that delivers promptly, shorter than a timeout.
inline constexpr unsigned kQuietMs = 1000;

// Main thread only.
class Session {
public:
    Session(ControlThread& thread, InputSources& sources, const CheckOptions& options);

    const CheckOptions& Options() const { return options_; }
    DWORD TimeoutMs() const { return options_.TimeoutMs(); }

    // ---- calls -------------------------------------------------------------------------------
    template <class F>
    auto Call(const std::wstring& what, F fn, int control = 0)
        -> decltype(fn(std::declval<opos_client::COposScanner&>()));
    template <class R>
    R Get(R (opos_client::COposScanner::*member)(), const wchar_t* property, int control = 0) {
        return Call(property, [member](opos_client::COposScanner& c) { return (c.*member)(); }, control);
    }
    // Writes a property and returns the ResultCode the control reports for the write.
    template <class V>
    long Set(void (opos_client::COposScanner::*member)(V), V value, const wchar_t* property, int control = 0) {
        return Call(
            std::wstring(L"setting ") + property,
            [member, value](opos_client::COposScanner& c) {
                (c.*member)(value);
                return c.GetResultCode();
            },
            control);
    }
    // ReleaseDevice of the first control; *after is the event count when it returned (events
    // raised during the call are allowed, UnifiedPOS forbids only those after it).
    long ReleaseDevice(size_t* after);
    // RetrieveStatistics(names); the document it hands back in *document when given.
    long RetrieveStatistics(const std::wstring& names, std::wstring* document = nullptr);
    // Creates the second control (once) and opens it on the device name; Arrange closes it.
    long OpenSecondControl();

    // ---- verdicts ----------------------------------------------------------------------------
    [[noreturn]] static void Fail(const std::wstring& rule, const std::wstring& expected, const std::wstring& actual);
    [[noreturn]] static void Skip(const std::wstring& why);
    // Result codes and states compared by name (OPOS_E_NOTCLAIMED ...).
    static void ExpectResult(long actual, long expected, const std::wstring& rule);
    static void ExpectTrue(bool holds, const std::wstring& rule, const std::wstring& expected,
                           const std::wstring& actual);

    // ---- the life cycle ----------------------------------------------------------------------
    // Brings the first control to state (from whatever the last check left), with delivery
    // gates reset (DataEventEnabled, FreezeEvents and AutoDisable false, nothing queued). A
    // step that fails fails the check with the step's result.
    // resetGates false leaves the gates as they are (to read what Open initialised).
    // A second control that a check left open is closed first.
    void Arrange(DeviceState state, bool resetGates = true);
    // What the checks that changed the state directly say it now is.
    void Now(DeviceState state) { state_ = state; }
    DeviceState State() const { return state_; }

    // ---- input from outside ------------------------------------------------------------------
    // Asks the source for one scan; the label to expect (empty: any). Skips without a source.
    std::wstring Scan();
    void Unplug();
    void Plug();
    bool CanScan() const { return sources_.CanScan(); }
    bool CanPlug() const { return sources_.CanPlug(); }
    void RequireScanSource() const;

    // ---- events ------------------------------------------------------------------------------
    size_t Mark(int control = 0) const { return thread_.Events(control).Count(); }
    // The first event of kind recorded after mark, within the timeout; fails with rule if none.
    RecordedEvent WaitForEvent(RecordedEvent::Kind kind, size_t mark, const std::wstring& rule, int control = 0);
    // The first StatusUpdateEvent after mark whose data is one of accepted; its index in the log.
    size_t WaitForStatus(size_t mark, std::initializer_list<long> accepted, const std::wstring& rule);
    // Watches kQuietMs (or the timeout, if shorter): fails with rule if any event comes after mark.
    void ExpectNoEvent(size_t mark, const std::wstring& rule, int control = 0);
    // Until DataCount reaches count: the only sign that a label reached a service object that
    // holds it back.
    void WaitForDataCount(long count, const std::wstring& rule);
    // A property has no notice of its change: it is read again every 50 ms until accept(value)
    // holds or the timeout passes (then the check fails with rule, expected and the last value).
    template <class R, class Accept>
    void WaitForValue(R (opos_client::COposScanner::*member)(), const wchar_t* property, Accept accept,
                      const std::wstring& rule, const std::wstring& expected);

private:
    void StepUp(DeviceState from);
    void StepDown(DeviceState from);

    ControlThread& thread_;
    InputSources& sources_;
    const CheckOptions& options_;
    DeviceState state_ = DeviceState::Closed;
    bool secondOpen_ = false;
};

// ---- templates ---------------------------------------------------------------------------------

void PauseBeforeNextRead();

template <class R, class Accept>
void Session::WaitForValue(R (opos_client::COposScanner::*member)(), const wchar_t* property, Accept accept,
                           const std::wstring& rule, const std::wstring& expected) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        const R value = Get(member, property);
        if (accept(value)) return;
        if (::GetTickCount() - start >= TimeoutMs()) {
            Fail(rule, expected + L" within " + std::to_wstring(TimeoutMs() / 1000) + L" s",
                 std::wstring(property) + L" " + std::to_wstring(value));
        }
        PauseBeforeNextRead();
    }
}

template <class F>
auto Session::Call(const std::wstring& what, F fn, int control)
    -> decltype(fn(std::declval<opos_client::COposScanner&>())) {
    using Result = decltype(fn(std::declval<opos_client::COposScanner&>()));
    std::wstring failure;
    if constexpr (std::is_void_v<Result>) {
        const auto end = thread_.Run([fn, control](Controls& c) { fn(c.Scanner(control)); }, TimeoutMs(), &failure);
        if (end == ControlThread::End::TimedOut) throw CallHung{what};
        if (end == ControlThread::End::Failed) Fail(what + L" works at the COM level", L"a result", failure);
    } else {
        auto slot = std::make_shared<std::optional<Result>>();
        const auto end = thread_.Run([fn, control, slot](Controls& c) { *slot = fn(c.Scanner(control)); }, TimeoutMs(),
                                     &failure);
        if (end == ControlThread::End::TimedOut) throw CallHung{what};
        if (end == ControlThread::End::Failed) Fail(what + L" works at the COM level", L"a result", failure);
        return std::move(**slot);
    }
}

}  // namespace tool::check
