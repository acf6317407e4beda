/*
 * Carries out what the checks ask for: calls run on the control thread with a time limit, and a
 * timeout, a COM failure or a broken rule becomes an exception that ends the check. Arrange brings
 * the device to the state a check needs, one step at a time, and state_ is Unknown while a step is
 * out, so a failed step leads to a fresh start. Event waits search the event log from a mark,
 * which the check takes before it causes the event.
 */
#include "tool/check/Session.h"

#include "opos/OposConstants.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "tool/names/NameTables.h"

#include <chrono>
#include <thread>

namespace tool::check {

using opos_client::COposScanner;

namespace {

std::wstring Named(long code) {
    // When the table only gives the number back, it is printed once, "7" rather than "7 7".
    const std::wstring name = ResultCodeToText(code);
    const std::wstring number = std::to_wstring(code);
    return name == number ? number : number + L" " + name;
}

const wchar_t* StateName(DeviceState state) {
    switch (state) {
        case DeviceState::Closed: return L"closed";
        case DeviceState::Opened: return L"opened";
        case DeviceState::Claimed: return L"claimed";
        case DeviceState::Enabled: return L"enabled";
        case DeviceState::Unknown: break;
    }
    return L"unknown";
}

}  // namespace

Session::Session(ControlThread& thread, InputSources& sources, const CheckOptions& options)
    : thread_(thread), sources_(sources), options_(options) {}

// Releases and counts the events in one job on the control thread, so the count belongs to the
// moment the call returned. It goes to *after, which must not be null, as a mark for
// ExpectNoEvent.
long Session::ReleaseDevice(size_t* after) {
    struct Outcome {
        long result = 0;
        size_t events = 0;
    };
    // Shared with the job: a call that hangs may return after this function has thrown, and must
    // then still have somewhere to write.
    auto outcome = std::make_shared<Outcome>();
    std::wstring failure;
    const auto end = thread_.Run(
        [outcome](Controls& controls) {
            outcome->result = controls.Scanner(0).ReleaseDevice();
            outcome->events = controls.EventCount(0);
        },
        TimeoutMs(), &failure);
    if (end == ControlThread::End::TimedOut) throw CallHung{L"ReleaseDevice"};
    if (end == ControlThread::End::Failed) Fail(L"ReleaseDevice works at the COM level", L"a result", failure);
    *after = outcome->events;
    return outcome->result;
}

long Session::RetrieveStatistics(const std::wstring& names, std::wstring* document) {
    auto text = std::make_shared<std::wstring>();
    const long result = Call(L"RetrieveStatistics", [names, text](COposScanner& c) {
        // The buffer carries the names in and the document out. It lives inside the job, which
        // holds its own copy of the names, so nothing in it depends on this function still
        // running.
        platform::com::UniqueBstr buffer(names);
        const long r = c.RetrieveStatistics(buffer);
        *text = std::wstring(platform::com::UniqueBstr::ViewOf(buffer.Get()));
        return r;
    });
    // Filled whatever the result code is; callers that only want the code pass null.
    if (document) *document = *text;
    return result;
}

long Session::OpenSecondControl() {
    std::wstring failure;
    HRESULT code = S_OK;
    const auto end = thread_.Run(
        [](Controls& controls) {
            const HRESULT made = controls.CreateSecond();
            // A failed HRESULT is thrown so that Run ends as Failed instead of as a job that
            // worked.
            if (FAILED(made)) throw platform::com::ComError(made, L"");
        },
        TimeoutMs(), &failure, &code);
    if (end == ControlThread::End::TimedOut) throw CallHung{L"creating a second OPOS.Scanner control"};
    if (end == ControlThread::End::Failed) {
        Fail(L"a second control object of the same class can be created in one process", L"a control", failure);
    }
    const std::wstring name = options_.deviceName;
    // Set before Open is tried, so the next Arrange closes the second control even when this Open
    // fails.
    secondOpen_ = true;
    return Call(L"Open (second control)", [name](COposScanner& c) { return c.Open(name); }, 1);
}

// ---- verdicts ----------------------------------------------------------------------------------

void Session::Fail(const std::wstring& rule, const std::wstring& expected, const std::wstring& actual) {
    // Does not return: code after a call to Fail can rely on the rule having held.
    throw CheckFailed{L"UnifiedPOS: " + rule + L"; expected " + expected + L", got " + actual};
}

void Session::Skip(const std::wstring& why) { throw CheckSkipped{why}; }

void Session::ExpectResult(long actual, long expected, const std::wstring& rule) {
    if (actual != expected) Fail(rule, Named(expected), Named(actual));
}

void Session::ExpectTrue(bool holds, const std::wstring& rule, const std::wstring& expected,
                         const std::wstring& actual) {
    if (!holds) Fail(rule, expected, actual);
}

// ---- the life cycle ----------------------------------------------------------------------------

void Session::Arrange(DeviceState target, bool resetGates) {
    if (secondOpen_) {
        // Cleared before the call, so that a Close that throws is not tried again by each later
        // Arrange. Its result code is not judged.
        secondOpen_ = false;
        Call(L"Close (second control)", [](COposScanner& c) { return c.Close(); }, 1);
    }
    if (state_ == DeviceState::Unknown) {
        // Close releases and disables as well, whatever state a failed check left behind.
        Call(L"Close", [](COposScanner& c) { return c.Close(); });
        // From here the state is known and the loops go by the order of the states: from Closed to
        // Enabled StepUp runs three times, for Open, ClaimDevice and DeviceEnabled. Each of these
        // steps moves state_ on by one or throws.
        state_ = DeviceState::Closed;
    }
    while (state_ < target) StepUp(state_);
    while (state_ > target) StepDown(state_);
    if (state_ == DeviceState::Closed || !resetGates) return;
    // Data events are shut off before FreezeEvents is lifted; the other way round, an event held
    // from an earlier check could be delivered in between.
    ExpectResult(Set(&COposScanner::SetDataEventEnabled, BOOL(FALSE), L"DataEventEnabled"), OPOS_SUCCESS,
                 L"DataEventEnabled can be written while the device is open");
    ExpectResult(Set(&COposScanner::SetFreezeEvents, BOOL(FALSE), L"FreezeEvents"), OPOS_SUCCESS,
                 L"FreezeEvents can be written while the device is open");
    if (state_ >= DeviceState::Claimed) {
        ExpectResult(Set(&COposScanner::SetAutoDisable, BOOL(FALSE), L"AutoDisable"), OPOS_SUCCESS,
                     L"AutoDisable can be written while the device is claimed");
        // Drops input an earlier check left queued, which would otherwise show up in the DataCount
        // of the next one.
        ExpectResult(Call(L"ClearInput", [](COposScanner& c) { return c.ClearInput(); }), OPOS_SUCCESS,
                     L"ClearInput succeeds on a claimed device");
    }
}

void Session::StepUp(DeviceState from) {
    // Kept for the message and for the new state, since state_ itself is overwritten before the
    // call.
    const DeviceState before = state_;
    state_ = DeviceState::Unknown;  // until the step has worked
    long result = OPOS_SUCCESS;
    const wchar_t* step = L"";
    switch (from) {
        case DeviceState::Closed: {
            const std::wstring name = options_.deviceName;
            step = L"Open";
            result = Call(L"Open", [name](COposScanner& c) { return c.Open(name); });
            break;
        }
        case DeviceState::Opened: {
            // Half the limit for a call: with 10000 ms, ClaimDevice may wait 5000 ms, so a device
            // held elsewhere can answer with a result code before the call is taken for hung.
            const long claimMs = static_cast<long>(TimeoutMs() / 2);
            step = L"ClaimDevice";
            result = Call(L"ClaimDevice", [claimMs](COposScanner& c) { return c.ClaimDevice(claimMs); });
            break;
        }
        case DeviceState::Claimed:
            step = L"setting DeviceEnabled";
            result = Set(&COposScanner::SetDeviceEnabled, BOOL(TRUE), L"DeviceEnabled");
            break;
        default:
            return;
    }
    if (result != OPOS_SUCCESS) {
        Fail(std::wstring(step) + L" succeeds on a free, working device (bringing it from " + StateName(before) +
                 L" to the state this check needs)",
             Named(OPOS_SUCCESS), Named(result));
    }
    // One further in the order of states, for example from Opened to Claimed; reached only when
    // the step succeeded.
    state_ = static_cast<DeviceState>(static_cast<int>(before) + 1);
}

// The way back, one state per call. As in StepUp, state_ stays Unknown if the step fails, and the
// next Arrange then starts with Close.
void Session::StepDown(DeviceState from) {
    state_ = DeviceState::Unknown;
    long result = OPOS_SUCCESS;
    const wchar_t* step = L"";
    switch (from) {
        case DeviceState::Enabled:
            step = L"setting DeviceEnabled false";
            result = Set(&COposScanner::SetDeviceEnabled, BOOL(FALSE), L"DeviceEnabled");
            break;
        case DeviceState::Claimed:
            step = L"ReleaseDevice";
            result = Call(L"ReleaseDevice", [](COposScanner& c) { return c.ReleaseDevice(); });
            break;
        case DeviceState::Opened:
            step = L"Close";
            result = Call(L"Close", [](COposScanner& c) { return c.Close(); });
            break;
        default:
            return;
    }
    if (result != OPOS_SUCCESS) Fail(std::wstring(step) + L" succeeds", Named(OPOS_SUCCESS), Named(result));
    state_ = static_cast<DeviceState>(static_cast<int>(from) - 1);
}

// ---- input from outside ------------------------------------------------------------------------

void Session::RequireScanSource() const {
    if (!sources_.CanScan()) Skip(L"no scan source (--scan-with or --interactive)");
}

std::wstring Session::Scan() {
    RequireScanSource();
    const SourceOutcome outcome = sources_.Scan();
    // Thrown directly rather than through Fail, whose text begins with "UnifiedPOS:": a scan
    // command that fails breaks no rule of the standard.
    if (!outcome.ok) throw CheckFailed{L"the scan source failed: " + outcome.why};
    return outcome.expectedLabel;
}

void Session::Unplug() {
    if (!sources_.CanPlug()) Skip(L"no plug source (--unplug-with and --plug-with, or --interactive)");
    const SourceOutcome outcome = sources_.Unplug();
    if (!outcome.ok) throw CheckFailed{L"the unplug command failed: " + outcome.why};
}

void Session::Plug() {
    if (!sources_.CanPlug()) Skip(L"no plug source (--unplug-with and --plug-with, or --interactive)");
    const SourceOutcome outcome = sources_.Plug();
    if (!outcome.ok) throw CheckFailed{L"the plug command failed: " + outcome.why};
}

// ---- events ------------------------------------------------------------------------------------

RecordedEvent Session::WaitForEvent(RecordedEvent::Kind kind, size_t mark, const std::wstring& rule, int control) {
    const EventLog& log = thread_.Events(control);
    std::optional<RecordedEvent> found;
    log.WaitFor(
        [&](const std::vector<RecordedEvent>& events) {
            // Each look at the log starts again at the mark, so an event that arrived before the
            // wait began is found too, and the earliest match wins.
            for (size_t i = mark; i < events.size(); ++i) {
                if (events[i].kind == kind) {
                    // Copied out, because the log may go on growing once the wait is over.
                    found = events[i];
                    return true;
                }
            }
            return false;
        },
        TimeoutMs());
    if (!found) {
        Fail(rule, std::wstring(L"a ") + KindName(kind) + L" within " + std::to_wstring(TimeoutMs() / 1000) + L" s",
             L"none");
    }
    return *found;
}

// Returns the event's index in the whole log, not its distance from the mark, so a caller can pass
// it plus one as the next mark.
size_t Session::WaitForStatus(size_t mark, std::initializer_list<long> accepted, const std::wstring& rule) {
    const std::vector<long> wanted(accepted);
    size_t found = 0;
    const bool arrived = thread_.Events(0).WaitFor(
        [&](const std::vector<RecordedEvent>& events) {
            for (size_t i = mark; i < events.size(); ++i) {
                if (events[i].kind != RecordedEvent::Kind::Status) continue;
                for (long data : wanted) {
                    if (events[i].number == data) {
                        found = i;
                        return true;
                    }
                }
            }
            return false;
        },
        TimeoutMs());
    if (!arrived) {
        std::wstring seen;
        // Lists events of every kind since the mark, so the message shows what came in place of
        // the expected update.
        for (const RecordedEvent& event : thread_.Events(0).Since(mark)) {
            seen += (seen.empty() ? L"" : L", ") + std::wstring(KindName(event.kind)) + L" " + std::to_wstring(event.number);
        }
        std::wstring expected;
        for (long data : wanted) expected += (expected.empty() ? L"" : L" or ") + Named(data);
        Fail(rule, L"StatusUpdateEvent " + expected + L" within " + std::to_wstring(TimeoutMs() / 1000) + L" s",
             seen.empty() ? L"no event" : seen);
    }
    return found;
}

void Session::ExpectNoEvent(size_t mark, const std::wstring& rule, int control) {
    const EventLog& log = thread_.Events(control);
    // A check that passes sits out this whole time, so it is the shorter of the call limit and
    // kQuietMs.
    const DWORD watch = TimeoutMs() < kQuietMs ? TimeoutMs() : kQuietMs;
    // The mark is a number of events: with mark 3, a fourth event of whatever kind breaks the
    // rule, and Since(3) then has at least that one to show.
    if (log.WaitFor([mark](const std::vector<RecordedEvent>& events) { return events.size() > mark; }, watch)) {
        const RecordedEvent first = log.Since(mark).front();
        Fail(rule, L"no event", std::wstring(KindName(first.kind)) + L" " + std::to_wstring(first.number));
    }
}

void PauseBeforeNextRead() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

void Session::WaitForDataCount(long count, const std::wstring& rule) {
    // At least the count, not exactly: a source that yields two labels also meets a wait for one.
    WaitForValue(&COposScanner::GetDataCount, L"DataCount", [count](long value) { return value >= count; }, rule,
                 L"DataCount " + std::to_wstring(count));
}

}  // namespace tool::check
