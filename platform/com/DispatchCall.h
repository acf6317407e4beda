// Late-bound calls through IDispatch::Invoke: arguments are given in declared order and handed
// to Invoke in the reversed order it expects. The argument list owns what its variants hold;
// by-reference arguments point at storage the caller owns.
#pragma once

#include "platform/com/Variant.h"

#include <oaidl.h>

#include <string>
#include <vector>

namespace platform::com {

class DispatchArguments {
public:
    DispatchArguments() = default;
    DispatchArguments(const DispatchArguments&) = delete;
    DispatchArguments& operator=(const DispatchArguments&) = delete;

    DispatchArguments& Add(UniqueVariant value) {
        arguments_.push_back(std::move(value));
        return *this;
    }
    // Valid until the list changes or goes.
    DISPPARAMS Params();

private:
    std::vector<UniqueVariant> arguments_;
    std::vector<VARIANT> reversed_;  // shallow copies; arguments_ keeps ownership
};

// DISPID of a name, or DISPID_UNKNOWN when the object does not know it (or target is null).
DISPID LookUpName(IDispatch* target, const std::wstring& name);

// Calls a method; result may be null. Returns Invoke's HRESULT (E_POINTER for a null target);
// when the method itself failed (DISP_E_EXCEPTION) its own HRESULT, such as E_INVALIDARG.
HRESULT InvokeMethod(IDispatch* target, DISPID id, DispatchArguments& arguments, VARIANT* result);

}  // namespace platform::com
