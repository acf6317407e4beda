/*
 * Starts the control thread, has it create the control, and leads one Session through the checks
 * in order, turning what a check throws into its verdict. The session carries the device's state
 * from check to check, so a failed one must leave it Unknown. The identity is read as soon as a
 * check leaves the device opened. A hung call ends the loop and skips the closing; otherwise the
 * device is closed and the thread stopped.
 */
#include "tool/check/Runner.h"

#include "platform/com/ComError.h"
#include "platform/diag/Guarded.h"

#include <chrono>
#include <exception>

namespace tool::check {
namespace {

using opos_client::COposScanner;

unsigned MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

std::wstring CannotCreate(HRESULT hr, const std::wstring& why) {
    // These two codes mean that the class or its name is not registered, which gets a plain
    // sentence; other codes show the reason handed in or, when that is empty, the text for the
    // HRESULT.
    if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) {
        return L"no OPOS Scanner control object (OPOS.Scanner) is registered on this machine";
    }
    return L"the OPOS.Scanner control cannot be created: " + (why.empty() ? platform::com::ComError(hr, L"").Text() : why);
}

std::wstring HungMessage(const CallHung& call, const CheckOptions& options) {
    return L"UnifiedPOS: every call returns (one that waits, within its own timeout); " + call.message +
           L" did not return within " + std::to_wstring(options.timeoutSeconds) + L" s, so the run ends here";
}

RunIdentity ReadIdentity(Session& session, const std::wstring& deviceName) {
    RunIdentity identity;
    identity.deviceName = deviceName;
    identity.serviceObjectDescription =
        session.Get(&COposScanner::GetServiceObjectDescription, L"ServiceObjectDescription");
    identity.serviceObjectVersion =
        VersionText(session.Get(&COposScanner::GetServiceObjectVersion, L"ServiceObjectVersion"));
    identity.controlObjectDescription =
        session.Get(&COposScanner::GetControlObjectDescription, L"ControlObjectDescription");
    identity.controlObjectVersion =
        VersionText(session.Get(&COposScanner::GetControlObjectVersion, L"ControlObjectVersion"));
    // Set last: if a Get throws, the caller's report keeps its old identity, still marked as
    // unread, and no half-filled one gets in.
    identity.read = true;
    return identity;
}

}  // namespace

RunOutcome RunChecks(const CheckOptions& options, const opos_client::ControlFactory& factory, InputSources& sources,
                     const RunObserver& observer, const std::vector<Check>& checks) {
    RunOutcome outcome;
    RunReport& report = outcome.report;
    // Set at once, so that the report names the device even when the run ends before the identity
    // could be read.
    report.identity.deviceName = options.deviceName;
    const auto started = std::chrono::steady_clock::now();

    std::wstring why;
    outcome.thread = ControlThread::Start(factory, &why);
    if (!outcome.thread) {
        report.cannotRun = why;
        return outcome;
    }
    const HRESULT hr = outcome.thread->CreateControl(options.TimeoutMs(), &why);
    if (FAILED(hr)) {
        report.cannotRun = CannotCreate(hr, why);
        return outcome;
    }
    Session session(*outcome.thread, sources, options);
    bool hung = false;
    for (const Check& check : checks) {
        CheckResult result;
        result.suite = check.suite;
        result.name = check.name;
        const auto begun = std::chrono::steady_clock::now();
        try {
            check.body(session);
            result.verdict = Verdict::Pass;
        } catch (const CheckFailed& failed) {
            result.verdict = Verdict::Fail;
            result.message = failed.message;
            session.Now(DeviceState::Unknown);  // the next check starts from a fresh Open
        } catch (const CheckSkipped& skipped) {
            // A skip is the check's own decision and not a step gone wrong, so the session's state
            // is kept as recorded.
            result.verdict = Verdict::Skip;
            result.message = skipped.why;
        } catch (const CallHung& call) {
            result.verdict = Verdict::Fail;
            result.message = HungMessage(call, options);
            // Only noted here: the result must still be stored and told to the observer before the
            // loop ends.
            hung = true;
        } catch (const CannotRun& cannot) {
            report.cannotRun = cannot.why;
            // Leaves the loop over the checks, so this check gets no result; the report has the
            // reason in cannotRun instead.
            break;
        } catch (...) {
            // Nothing else is expected from a check; one that throws fails, with the reason logged.
            platform::diag::LogCurrentException("check", "check");
            result.verdict = Verdict::Fail;
            result.message = L"the check itself failed unexpectedly (out of memory?)";
            session.Now(DeviceState::Unknown);
        }
        // Who is checked, once the device is open: read before the result is told, so that the
        // console and the report show it first.
        if (!hung && !report.identity.read && session.State() == DeviceState::Opened) {
            try {
                // If a property cannot be read, the check keeps its verdict, and reading is tried
                // again after the next check that leaves the device opened.
                report.identity = ReadIdentity(session, options.deviceName);
                if (observer.identified) observer.identified(report.identity);
            } catch (const CheckFailed&) {
                // Left unread: the checks of those properties say what is wrong with them.
            } catch (const CallHung& call) {
                // Replaces the check's own verdict, even a pass, because the hang needs a result
                // that carries it into the report and the exit code.
                result.verdict = Verdict::Fail;
                result.message = HungMessage(call, options);
                hung = true;
            }
        }
        result.milliseconds = MillisecondsSince(begun);
        report.results.push_back(result);
        if (observer.checked) observer.checked(result);
        if (hung) break;
    }
    if (!hung && report.cannotRun.empty()) {
        try {
            session.Arrange(DeviceState::Closed);
        } catch (const CheckFailed&) {
            // The checks have judged Close; what is left open goes with the control.
        } catch (const CallHung& call) {
            // No check stands behind this last Close, so a hang in it gets a result of its own;
            // that makes ExitCode return 1 even if all checks passed.
            CheckResult result{L"release", L"closing at the end of the run", Verdict::Fail, HungMessage(call, options),
                               0};
            report.results.push_back(result);
            if (observer.checked) observer.checked(result);
        }
    }
    // The order of the two tests matters: a thread already given up is not asked to stop, which
    // would only mean waiting for a stuck call again.
    if (!outcome.thread->GivenUp() && !outcome.thread->Stop(options.TimeoutMs())) {
        // Letting the controls go (their Release, the service object's end) did not return.
        CheckResult result{L"release", L"letting the control go at the end of the run", Verdict::Fail,
                           HungMessage(CallHung{L"releasing the control object"}, options), 0};
        report.results.push_back(result);
        if (observer.checked) observer.checked(result);
    }
    report.milliseconds = MillisecondsSince(started);
    return outcome;
}

}  // namespace tool::check
