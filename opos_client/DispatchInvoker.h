// One IDispatch::Invoke by DISPID, with COM-level failures thrown as platform::com::ComError: the
// one place where COposScanner's members meet Invoke. Arguments are given in declared order.
#pragma once

#include "platform/com/Variant.h"

#include <oaidl.h>

#include <initializer_list>
#include <string>

namespace opos_client::detail {

// kind: DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT (sent with the named
// argument DISPID_PROPERTYPUT and no result). Returns the result (VT_EMPTY for a write).
platform::com::UniqueVariant Invoke(IDispatch* target, DISPID id, WORD kind,
                                    std::initializer_list<VARIANT*> arguments = {});

// The result in the member's type; a result that cannot be converted throws ComError.
long AsLong(platform::com::UniqueVariant& value);
BOOL AsBool(platform::com::UniqueVariant& value);  // 1 for any non-zero VARIANT_BOOL
std::wstring AsString(platform::com::UniqueVariant& value);

}  // namespace opos_client::detail
