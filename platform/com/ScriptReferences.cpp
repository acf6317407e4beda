#include "platform/com/ScriptReferences.h"


namespace platform::com {
namespace {

// The plain types a script's value converts to, and that a reference into a VARIANT's value
// serves as the declared pointer.
bool IsPlainType(VARTYPE type) {
    switch (type) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

class FunctionDescription {
public:
    explicit FunctionDescription(ITypeInfo* info) noexcept : info_(info) {}
    ~FunctionDescription() {
        if (description_) info_->ReleaseFuncDesc(description_);
    }
    FunctionDescription(const FunctionDescription&) = delete;
    FunctionDescription& operator=(const FunctionDescription&) = delete;

    // The method's description; false when info has no method id. Found by walking the
    // functions: under Wine the index ITypeInfo2::GetFuncIndexOfMemId gives was seen to name a
    // function of another shape.
    bool Find(DISPID id) {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info_->GetTypeAttr(&attributes))) return false;
        const WORD count = attributes->cFuncs;
        info_->ReleaseTypeAttr(attributes);
        for (WORD i = 0; i < count; ++i) {
            if (FAILED(info_->GetFuncDesc(i, &description_))) return false;
            if (description_->memid == id && description_->invkind == INVOKE_FUNC) return true;
            info_->ReleaseFuncDesc(description_);
            description_ = nullptr;
        }
        return false;
    }
    const FUNCDESC* operator->() const noexcept { return description_; }

private:
    ITypeInfo* info_;
    FUNCDESC* description_ = nullptr;
};

// The type a parameter points at when it is an [out] or [in, out] pointer to a plain type,
// else VT_EMPTY.
VARTYPE ReferencedType(const ELEMDESC& parameter) {
    const USHORT flags = parameter.paramdesc.wParamFlags;
    if (!(flags & PARAMFLAG_FOUT) || (flags & PARAMFLAG_FRETVAL)) return VT_EMPTY;
    if (parameter.tdesc.vt != VT_PTR || !parameter.tdesc.lptdesc) return VT_EMPTY;
    const VARTYPE pointee = parameter.tdesc.lptdesc->vt;
    return IsPlainType(pointee) ? pointee : static_cast<VARTYPE>(VT_EMPTY);
}

}  // namespace

HRESULT ScriptReferences::Prepare(ITypeInfo* info, DISPID id, WORD flags, DISPPARAMS* params, UINT* argumentError) {
    params_ = params;
    if (!info || !params || !(flags & DISPATCH_METHOD)) return S_OK;
    bool anyVariantReference = false;
    for (UINT i = 0; i < params->cArgs; ++i)
        anyVariantReference = anyVariantReference || params->rgvarg[i].vt == (VT_BYREF | VT_VARIANT);
    if (!anyVariantReference) return S_OK;  // the common case costs one look at each argument

    FunctionDescription function(info);
    if (!function.Find(id)) return S_OK;  // not a method of ours: the dispatch answers it

    arguments_.assign(params->rgvarg, params->rgvarg + params->cArgs);
    for (UINT i = 0; i < params->cArgs; ++i) {
        VARIANT& argument = arguments_[i];
        if (argument.vt != (VT_BYREF | VT_VARIANT) || !argument.pvarVal) continue;
        // Named arguments come first and say their parameter; positional ones follow, last first.
        const LONG parameter =
            i < params->cNamedArgs ? params->rgdispidNamedArgs[i] : static_cast<LONG>(params->cArgs - 1 - i);
        if (parameter < 0 || parameter >= function->cParams) continue;
        const ELEMDESC& declared = function->lprgelemdescParam[parameter];
        const VARTYPE type = ReferencedType(declared);
        if (type == VT_EMPTY) continue;

        auto reference = std::make_unique<Reference>();
        reference->callers = argument.pvarVal;
        UniqueVariant incoming;
        if ((declared.paramdesc.wParamFlags & PARAMFLAG_FIN) &&
            FAILED(::VariantCopyInd(incoming.Get(), reference->callers))) {
            if (argumentError) *argumentError = i;
            return DISP_E_TYPEMISMATCH;
        }
        if (FAILED(::VariantChangeType(reference->temporary.Get(), incoming.Get(), 0, type))) {
            if (argumentError) *argumentError = i;
            return DISP_E_TYPEMISMATCH;
        }
        // Every member of a VARIANT's value starts at one address: a reference to it serves as a
        // pointer to whichever type the value is.
        argument.vt = static_cast<VARTYPE>(VT_BYREF | type);
        argument.byref = &reference->temporary->bstrVal;
        references_.push_back(std::move(reference));
    }
    if (references_.empty()) return S_OK;
    adapted_ = *params;
    adapted_.rgvarg = arguments_.data();
    params_ = &adapted_;
    return S_OK;
}

void ScriptReferences::WriteBack() noexcept {
    for (const std::unique_ptr<Reference>& reference : references_) {
        ::VariantClear(reference->callers);
        *reference->callers = *reference->temporary;  // the value moves to the caller's VARIANT
        reference->temporary->vt = VT_EMPTY;
    }
    references_.clear();
}

}  // namespace platform::com
