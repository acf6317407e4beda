/*
 * Carries out a single late-bound call and turns its outcome into a variant or a thrown ComError.
 * Invoke lays out the arguments as IDispatch expects, and Failure gathers code and description
 * when the call fails. The As functions then convert the variant in place to the type the caller
 * wants.
 */
#include "opos_client/DispatchInvoker.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"

#include <vector>

namespace opos_client::detail {

using platform::com::ComError;
using platform::com::UniqueBstr;
using platform::com::UniqueVariant;

namespace {

// The description an object left for the failed call: EXCEPINFO for a raised exception, else the
// thread's error object (which reading also clears, so no stale text reaches a later failure).
ComError Failure(HRESULT hr, EXCEPINFO& exception) {
    // A server may postpone filling in the strings until asked, so this must run before they are
    // read.
    if (hr == DISP_E_EXCEPTION && exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // The caller of Invoke has to free these three strings. source and helpFile are taken over for
    // that reason alone.
    UniqueBstr source = UniqueBstr::Attach(exception.bstrSource);
    UniqueBstr description = UniqueBstr::Attach(exception.bstrDescription);
    UniqueBstr helpFile = UniqueBstr::Attach(exception.bstrHelpFile);
    HRESULT code = hr;
    // The control's own code says more than the general one: with scode E_FAIL the error carries
    // 0x80004005, not 0x80020009. An scode that is no failure leaves hr in place.
    if (hr == DISP_E_EXCEPTION && FAILED(exception.scode)) code = exception.scode;
    std::wstring text = description.Str();
    platform::com::ComPtr<IErrorInfo> info;
    // GetErrorInfo stands first in the condition so that it runs, and clears the error object,
    // even when text is already filled.
    if (::GetErrorInfo(0, info.Put()) == S_OK && info && text.empty()) {
        UniqueBstr infoText;
        if (SUCCEEDED(info->GetDescription(infoText.Put()))) text = infoText.Str();
    }
    return ComError(code, std::move(text));
}

}  // namespace

UniqueVariant Invoke(IDispatch* target, DISPID id, WORD kind, std::initializer_list<VARIANT*> arguments) {
    if (!target) throw ComError(E_POINTER, L"The OPOS Scanner control object is not there.");
    std::vector<VARIANT> reversed;  // shallow copies: the caller's variants keep ownership
    reversed.reserve(arguments.size());
    // IDispatch takes the last argument first: for {a, b} the loop stores b, then a.
    for (auto it = arguments.end(); it != arguments.begin();) reversed.push_back(**--it);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    UniqueVariant result;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params,
                                      kind == DISPATCH_PROPERTYPUT ? nullptr : result.Put(), &exception,
                                      &badArgument);
    if (FAILED(hr)) throw Failure(hr, exception);
    return result;
}

namespace {

void ChangeType(UniqueVariant& value, VARTYPE type) {
    // A value already of the wanted type is left alone; others are converted in place, for example
    // a VT_I2 of 7 into a VT_I4 of 7.
    if (value->vt == type) return;
    const HRESULT hr = ::VariantChangeType(value.Get(), value.Get(), 0, type);
    if (FAILED(hr)) throw ComError(hr, L"");
}

}  // namespace

long AsLong(UniqueVariant& value) {
    ChangeType(value, VT_I4);
    return value->lVal;
}

BOOL AsBool(UniqueVariant& value) {
    ChangeType(value, VT_BOOL);
    // VARIANT_TRUE is -1, so passing it on unchanged would break a caller's comparison with TRUE.
    return value->boolVal != 0 ? 1 : 0;
}

std::wstring AsString(UniqueVariant& value) {
    ChangeType(value, VT_BSTR);
    return std::wstring(UniqueBstr::ViewOf(value->bstrVal));
}

}  // namespace opos_client::detail
