// By-reference arguments as scripts pass them. A script's variables are VARIANTs, so a variable
// handed to a [out] or [in, out] parameter arrives as VT_BYREF|VT_VARIANT, pointing at the
// script's own VARIANT; the type library's dispatch wants the declared pointer type
// (VT_BYREF|VT_BSTR for a BSTR*) and refuses the call as a type mismatch before it runs.
//
// ScriptReferences adapts one call: every VT_BYREF|VT_VARIANT argument whose parameter is
// declared as [out] or [in, out] pointer to a plain type (number, text, flag) is replaced by a
// reference to a temporary of the declared type, holding the caller's value converted (an empty
// VARIANT, or an [out]-only parameter, gives the type's empty value: 0, "" or false). After a
// call that succeeded, WriteBack stores each temporary's value in the caller's VARIANT, as the
// declared type. Typed by-reference arguments, values, and parameters declared VARIANT* pass
// unchanged, so early-bound and typed late-bound callers see no difference.
//
// One object per call, on the calling thread; it must outlive the call of the adapted DISPPARAMS.
#pragma once

#include "platform/com/Variant.h"

#include <oaidl.h>

#include <memory>
#include <vector>

namespace platform::com {

class ScriptReferences {
public:
    // Looks at params for the method id of info. S_OK: call with Params(). DISP_E_TYPEMISMATCH
    // (with *argumentError, when given, the index in params.rgvarg): a caller's value cannot be
    // converted to the declared type; the caller's VARIANTs are untouched.
    HRESULT Prepare(ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params, UINT* argumentError);
    // The parameters to call with: the caller's own when nothing needed adapting.
    DISPPARAMS* Params() noexcept { return params_; }
    // After a successful call: the results into the callers' VARIANTs.
    void WriteBack() noexcept;

private:
    struct Reference {
        VARIANT* callers;         // the script's VARIANT
        UniqueVariant temporary;  // what the call reads and writes
    };
    DISPPARAMS* params_ = nullptr;
    DISPPARAMS adapted_{};
    std::vector<VARIANT> arguments_;  // shallow copies of the caller's, adapted ones replaced
    std::vector<std::unique_ptr<Reference>> references_;  // stable addresses: arguments_ point in
};

}  // namespace platform::com
