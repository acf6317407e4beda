/*
 * Maps the scanner's members onto calls by DISPID. The helpers in the unnamed namespace each fix a
 * kind of call and a result type, and a member only pairs a helper with its DISPID and packs its
 * arguments. Data goes from the caller into a variant, through detail::Invoke to the control, and
 * back through a conversion to a plain type. The state used is the control pointer, read afresh
 * for each call. Under OPOS the usual order is Open, ClaimDevice, SetDeviceEnabled,
 * SetDataEventEnabled; nothing here enforces it.
 */
#include "opos_client/COposScanner.h"

#include "opos_client/ControlDispids.h"
#include "opos_client/DispatchInvoker.h"

#include <new>

namespace opos_client {

using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

namespace {

// The result needs a name because AsLong takes it by reference and converts it in place.
long ReadLong(IDispatch* control, DISPID id) {
    UniqueVariant result = detail::Invoke(control, id, DISPATCH_PROPERTYGET);
    return detail::AsLong(result);
}

BOOL ReadBool(IDispatch* control, DISPID id) {
    UniqueVariant result = detail::Invoke(control, id, DISPATCH_PROPERTYGET);
    return detail::AsBool(result);
}

std::wstring ReadString(IDispatch* control, DISPID id) {
    UniqueVariant result = detail::Invoke(control, id, DISPATCH_PROPERTYGET);
    // The characters are copied into the returned string while result still holds the control's
    // text.
    return detail::AsString(result);
}

// The argument list carries only a pointer, so the variant is a local that lives until Invoke has
// returned.
void WriteLong(IDispatch* control, DISPID id, long value) {
    UniqueVariant argument = UniqueVariant::Int32(value);
    detail::Invoke(control, id, DISPATCH_PROPERTYPUT, {argument.Get()});
}

void WriteBool(IDispatch* control, DISPID id, BOOL value) {
    // Comparing with 0 folds a BOOL such as 2 into true before the variant is made, so the control
    // never sees the caller's raw number.
    UniqueVariant argument = UniqueVariant::Bool(value != 0);
    detail::Invoke(control, id, DISPATCH_PROPERTYPUT, {argument.Get()});
}

UniqueVariant Text(std::wstring_view text) {
    UniqueVariant argument = UniqueVariant::String(text);
    // A variant of another type here means the string could not be allocated. Without the test the
    // control would be called with something that is not text. The failure leaves as
    // std::bad_alloc, before the control is reached.
    if (argument->vt != VT_BSTR) throw std::bad_alloc();
    return argument;
}

// Omitting arguments makes a call with none. A control that leaves the result VT_EMPTY yields 0,
// because the conversion to VT_I4 turns an empty variant into 0.
long Method(IDispatch* control, DISPID id, std::initializer_list<VARIANT*> arguments = {}) {
    UniqueVariant result = detail::Invoke(control, id, DISPATCH_METHOD, arguments);
    return detail::AsLong(result);
}

}  // namespace

// control_.Get() is null while no control is attached. detail::Invoke tests for that in one place,
// so the members pass the pointer on without a test of their own.
BOOL COposScanner::GetAutoDisable() { return ReadBool(control_.Get(), kAutoDisable); }
void COposScanner::SetAutoDisable(BOOL value) { WriteBool(control_.Get(), kAutoDisable, value); }
long COposScanner::GetBinaryConversion() { return ReadLong(control_.Get(), kBinaryConversion); }
void COposScanner::SetBinaryConversion(long value) { WriteLong(control_.Get(), kBinaryConversion, value); }
long COposScanner::GetCapPowerReporting() { return ReadLong(control_.Get(), kCapPowerReporting); }
std::wstring COposScanner::GetCheckHealthText() { return ReadString(control_.Get(), kCheckHealthText); }
BOOL COposScanner::GetClaimed() { return ReadBool(control_.Get(), kClaimed); }
long COposScanner::GetDataCount() { return ReadLong(control_.Get(), kDataCount); }
BOOL COposScanner::GetDataEventEnabled() { return ReadBool(control_.Get(), kDataEventEnabled); }
void COposScanner::SetDataEventEnabled(BOOL value) { WriteBool(control_.Get(), kDataEventEnabled, value); }
BOOL COposScanner::GetDeviceEnabled() { return ReadBool(control_.Get(), kDeviceEnabled); }
void COposScanner::SetDeviceEnabled(BOOL value) { WriteBool(control_.Get(), kDeviceEnabled, value); }
BOOL COposScanner::GetFreezeEvents() { return ReadBool(control_.Get(), kFreezeEvents); }
void COposScanner::SetFreezeEvents(BOOL value) { WriteBool(control_.Get(), kFreezeEvents, value); }
long COposScanner::GetPowerNotify() { return ReadLong(control_.Get(), kPowerNotify); }
void COposScanner::SetPowerNotify(long value) { WriteLong(control_.Get(), kPowerNotify, value); }
long COposScanner::GetPowerState() { return ReadLong(control_.Get(), kPowerState); }
// Under OPOS a property write reports its outcome here: the Set members return nothing, so a
// caller who needs to know reads this straight after the write, before another call replaces it.
long COposScanner::GetResultCode() { return ReadLong(control_.Get(), kResultCode); }
long COposScanner::GetResultCodeExtended() { return ReadLong(control_.Get(), kResultCodeExtended); }
long COposScanner::GetState() { return ReadLong(control_.Get(), kState); }
std::wstring COposScanner::GetControlObjectDescription() { return ReadString(control_.Get(), kControlObjectDescription); }
long COposScanner::GetControlObjectVersion() { return ReadLong(control_.Get(), kControlObjectVersion); }
std::wstring COposScanner::GetServiceObjectDescription() { return ReadString(control_.Get(), kServiceObjectDescription); }
long COposScanner::GetServiceObjectVersion() { return ReadLong(control_.Get(), kServiceObjectVersion); }
std::wstring COposScanner::GetDeviceDescription() { return ReadString(control_.Get(), kDeviceDescription); }
std::wstring COposScanner::GetDeviceName() { return ReadString(control_.Get(), kDeviceName); }
BOOL COposScanner::GetCapStatisticsReporting() { return ReadBool(control_.Get(), kCapStatisticsReporting); }
BOOL COposScanner::GetCapUpdateStatistics() { return ReadBool(control_.Get(), kCapUpdateStatistics); }
BOOL COposScanner::GetCapCompareFirmwareVersion() { return ReadBool(control_.Get(), kCapCompareFirmwareVersion); }
BOOL COposScanner::GetCapUpdateFirmware() { return ReadBool(control_.Get(), kCapUpdateFirmware); }
long COposScanner::GetOpenResult() { return ReadLong(control_.Get(), kOpenResult); }
BOOL COposScanner::GetDecodeData() { return ReadBool(control_.Get(), kDecodeData); }
void COposScanner::SetDecodeData(BOOL value) { WriteBool(control_.Get(), kDecodeData, value); }
// The text is handed on as the control gives it; no encoding selected through SetBinaryConversion
// is undone here.
std::wstring COposScanner::GetScanData() { return ReadString(control_.Get(), kScanData); }
std::wstring COposScanner::GetScanDataLabel() { return ReadString(control_.Get(), kScanDataLabel); }
long COposScanner::GetScanDataType() { return ReadLong(control_.Get(), kScanDataType); }

long COposScanner::CheckHealth(long level) {
    UniqueVariant argument = UniqueVariant::Int32(level);
    return Method(control_.Get(), kCheckHealth, {argument.Get()});
}

// timeout goes to the control unchanged; OPOS counts it in milliseconds, with -1 for waiting
// without limit. A claim that times out is an ordinary return value, so callers must look at the
// result and not rely on an exception.
long COposScanner::ClaimDevice(long timeout) {
    UniqueVariant argument = UniqueVariant::Int32(timeout);
    return Method(control_.Get(), kClaimDevice, {argument.Get()});
}

long COposScanner::ClearInput() { return Method(control_.Get(), kClearInput); }
// Closes the device only. control_ keeps its reference, so the scanner stays attached and further
// calls still reach the control.
long COposScanner::Close() { return Method(control_.Get(), kClose); }

long COposScanner::Open(std::wstring_view deviceName) {
    UniqueVariant argument = Text(deviceName);
    return Method(control_.Get(), kOpen, {argument.Get()});
}

long COposScanner::ReleaseDevice() { return Method(control_.Get(), kReleaseDevice); }

long COposScanner::ResetStatistics(std::wstring_view statisticsBuffer) {
    UniqueVariant argument = Text(statisticsBuffer);
    return Method(control_.Get(), kResetStatistics, {argument.Get()});
}

long COposScanner::RetrieveStatistics(UniqueBstr& buffer) {
    // The control may free the caller's string and leave another in its place: the variant only
    // points at buffer's BSTR, so whatever it holds afterwards is buffer's to free.
    BSTR text = buffer.Release();
    // The control writes through this address, so text has to stay in scope for the whole call.
    UniqueVariant argument = UniqueVariant::StringRef(&text);
    // Hands the string back on both ways out, a normal return and a ComError. buffer is empty from
    // Release until then, so without this a throw would lose the string. It refers to text instead
    // of copying the pointer: if text held A and the control freed A and stored B, the destructor
    // gives B to buffer.
    struct GiveBack {
        UniqueBstr& buffer;
        BSTR& text;
        ~GiveBack() { buffer.Reset(text); }
    } giveBack{buffer, text};
    return Method(control_.Get(), kRetrieveStatistics, {argument.Get()});
}

// Unlike RetrieveStatistics this sends the text by value, so the control has no way to change the
// caller's string.
long COposScanner::UpdateStatistics(std::wstring_view statisticsBuffer) {
    UniqueVariant argument = Text(statisticsBuffer);
    return Method(control_.Get(), kUpdateStatistics, {argument.Get()});
}

long COposScanner::ClearInputProperties() { return Method(control_.Get(), kClearInputProperties); }

}  // namespace opos_client
