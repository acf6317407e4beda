/*
 * Drives the OPOS.Scanner control by late binding. The constructor finds the registered class and
 * creates it in process; after that each method call, property read and property write wraps its
 * argument in a VARIANT and goes through Call to IDispatch::Invoke. Numbers and booleans come back
 * through AsLong, which converts whatever numeric type the control chose, while text is taken only
 * from a BSTR.
 */
#include "sample/scan_console/ScannerControl.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

namespace scan_console {

using platform::com::UniqueVariant;

namespace {

HRESULT Call(IDispatch* target, DISPID id, WORD kind, UniqueVariant* argument, VARIANT* result) {
    // A control that was not created leaves a null pointer here, so the call ends with E_POINTER.
    if (!target) return E_POINTER;
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (argument) {
        params.rgvarg = argument->Get();
        params.cArgs = 1;
        // IDispatch requires the new value of a property put to be a named argument with the id
        // DISPID_PROPERTYPUT; a method argument stays positional.
        if (kind == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
    }
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

long AsLong(UniqueVariant& value) {
    // Converts in place, so a VT_I2 or VT_BOOL result is also readable as lVal; a value with no
    // numeric form gives -1.
    if (FAILED(::VariantChangeType(value.Get(), value.Get(), 0, VT_I4))) return -1;
    return value->lVal;
}

}  // namespace

ScannerControl::ScannerControl() {
    CLSID clsid;
    // COM must already be initialised on this thread. An unregistered name leaves its error in
    // creation_ and skips the creation.
    creation_ = ::CLSIDFromProgID(L"OPOS.Scanner", &clsid);
    if (SUCCEEDED(creation_)) {
        creation_ = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control_.PutVoid());
    }
}

long ScannerControl::Method(ControlDispid id) {
    UniqueVariant result;
    Call(control_.Get(), id, DISPATCH_METHOD, nullptr, result.Put());
    return AsLong(result);
}

long ScannerControl::Method(ControlDispid id, long argument) {
    UniqueVariant arg = UniqueVariant::Int32(argument);
    UniqueVariant result;
    Call(control_.Get(), id, DISPATCH_METHOD, &arg, result.Put());
    return AsLong(result);
}

long ScannerControl::Method(ControlDispid id, const std::wstring& argument) {
    UniqueVariant arg = UniqueVariant::String(argument);
    UniqueVariant result;
    Call(control_.Get(), id, DISPATCH_METHOD, &arg, result.Put());
    return AsLong(result);
}

long ScannerControl::GetNumber(ControlDispid id) {
    UniqueVariant result;
    Call(control_.Get(), id, DISPATCH_PROPERTYGET, nullptr, result.Put());
    return AsLong(result);
}

// VARIANT_TRUE converts to -1, not 1, hence the comparison with 0.
bool ScannerControl::GetBool(ControlDispid id) { return GetNumber(id) != 0; }

std::wstring ScannerControl::GetString(ControlDispid id) {
    UniqueVariant result;
    // bstrVal is meaningful only when vt says VT_BSTR, so the type is checked before the union is
    // read.
    if (FAILED(Call(control_.Get(), id, DISPATCH_PROPERTYGET, nullptr, result.Put())) || result->vt != VT_BSTR) {
        return std::wstring();
    }
    return std::wstring(platform::com::UniqueBstr::ViewOf(result->bstrVal));
}

void ScannerControl::SetNumber(ControlDispid id, long value) {
    UniqueVariant arg = UniqueVariant::Int32(value);
    Call(control_.Get(), id, DISPATCH_PROPERTYPUT, &arg, nullptr);
}

void ScannerControl::SetBool(ControlDispid id, bool value) {
    UniqueVariant arg = UniqueVariant::Bool(value);
    Call(control_.Get(), id, DISPATCH_PROPERTYPUT, &arg, nullptr);
}

}  // namespace scan_console
