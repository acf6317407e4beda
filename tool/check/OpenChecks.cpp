// Open and identity: what Open initialises and reports.
#include "opos/OposConstants.h"
#include "tool/check/Checks.h"

namespace tool::check {
namespace {

using opos_client::COposScanner;

// Calls Open itself rather than leaving it to Arrange, so that the state before it, the returned
// code and OpenResult can each be judged.
void Open(Session& s) {
    s.Arrange(DeviceState::Closed);
    s.ExpectResult(s.Get(&COposScanner::GetState, L"State"), OPOS_S_CLOSED, L"State is S_CLOSED before Open");
    const std::wstring name = s.Options().deviceName;
    // While the call is out the session's state counts as unknown: if a later expectation throws,
    // the next Arrange closes the control first instead of building on a state nobody confirmed.
    s.Now(DeviceState::Unknown);
    const long result = s.Call(L"Open", [name](COposScanner& c) { return c.Open(name); });
    const long openResult = s.Get(&COposScanner::GetOpenResult, L"OpenResult");
    // A name the control does not know says nothing about a service object, so it ends the whole
    // run with exit code 2 instead of counting as a failed check.
    if (result == OPOS_E_NOEXIST || openResult == OPOS_OR_REGBADNAME) {
        throw CannotRun{L"the device name \"" + name + L"\" is unknown to the OPOS.Scanner control (Open returned " +
                        std::to_wstring(result) + L", OpenResult " + std::to_wstring(openResult) + L")"};
    }
    s.ExpectResult(result, OPOS_SUCCESS, L"Open of an installed device name succeeds");
    s.Now(DeviceState::Opened);
    s.ExpectResult(openResult, OPOS_SUCCESS, L"OpenResult is OPOS_SUCCESS after a successful Open");
    s.ExpectResult(s.Get(&COposScanner::GetState, L"State"), OPOS_S_IDLE, L"State is S_IDLE after Open");
}

void Initialised(Session& s) {
    // With false, Arrange does not write DataEventEnabled and FreezeEvents, which would hide what
    // Open itself had set. The check relies on no earlier check having written these properties
    // since Open.
    s.Arrange(DeviceState::Opened, false);
    struct Flag {
        BOOL (COposScanner::*get)();
        const wchar_t* name;
    };
    const Flag flags[] = {{&COposScanner::GetClaimed, L"Claimed"},
                          {&COposScanner::GetDeviceEnabled, L"DeviceEnabled"},
                          {&COposScanner::GetDataEventEnabled, L"DataEventEnabled"},
                          {&COposScanner::GetFreezeEvents, L"FreezeEvents"},
                          {&COposScanner::GetAutoDisable, L"AutoDisable"},
                          {&COposScanner::GetDecodeData, L"DecodeData"}};
    for (const Flag& flag : flags) {
        const BOOL value = s.Get(flag.get, flag.name);
        s.ExpectTrue(!value, std::wstring(flag.name) + L" is false after Open", L"false", L"true");
    }
    const long count = s.Get(&COposScanner::GetDataCount, L"DataCount");
    s.ExpectTrue(count == 0, L"DataCount is 0 after Open", L"0", std::to_wstring(count));
    s.ExpectResult(s.Get(&COposScanner::GetPowerNotify, L"PowerNotify"), OPOS_PN_DISABLED,
                   L"PowerNotify is PN_DISABLED after Open");
}

void Identity(Session& s) {
    s.Arrange(DeviceState::Opened);
    struct Text {
        std::wstring (COposScanner::*get)();
        const wchar_t* name;
    };
    const Text texts[] = {{&COposScanner::GetServiceObjectDescription, L"ServiceObjectDescription"},
                          {&COposScanner::GetControlObjectDescription, L"ControlObjectDescription"},
                          {&COposScanner::GetDeviceDescription, L"DeviceDescription"},
                          {&COposScanner::GetDeviceName, L"DeviceName"}};
    for (const Text& text : texts) {
        // ExpectTrue throws, so the first empty text ends the check and the later ones are not
        // read.
        s.ExpectTrue(!s.Get(text.get, text.name).empty(), std::wstring(text.name) + L" is set once the device is open",
                     L"a text", L"an empty text");
    }
    struct Version {
        long (COposScanner::*get)();
        const wchar_t* name;
    };
    const Version versions[] = {{&COposScanner::GetServiceObjectVersion, L"ServiceObjectVersion"},
                                {&COposScanner::GetControlObjectVersion, L"ControlObjectVersion"}};
    for (const Version& version : versions) {
        const long value = s.Get(version.get, version.name);
        // Integer division leaves the major version: 1014002 gives 1 and passes, while 999999
        // gives 0 and 2000000 gives 2, which both fail.
        s.ExpectTrue(value / 1000000 == 1,
                     std::wstring(version.name) + L" is 1mmmrrr (major version 1, minor and build below 1000)",
                     L"1000000 to 1999999", std::to_wstring(value));
    }
}

}  // namespace

// The order counts: Open leaves the device freshly opened, and Initialised takes it over without a
// further step, so the values it reads are still those of that Open.
std::vector<Check> OpenChecks() {
    return {{L"open", L"Open and OpenResult", Open},
            {L"open", L"properties Open initialises", Initialised},
            {L"open", L"descriptions and versions", Identity}};
}

}  // namespace tool::check
