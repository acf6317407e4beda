// The three calls a service object makes on its control object: "SOData", "SOError" and
// "SOStatusUpdate", by name through the IDispatch the control gave OpenService. The DISPID is
// looked up anew for every call (a control object may be replaced between claims, and nothing
// is gained by caching a number that costs one lookup per event), and Invoke's HRESULT only
// says whether the call was made: the event counts as delivered either way.
#pragma once

#include <oaidl.h>

#include <cstdint>

namespace control_object_calls {

// Each returns true when the control object knew the name and Invoke succeeded. A null control
// object is a call that could not be made.
bool SOData(IDispatch* control, int32_t status);
// errorResponse goes by reference; the control object may change it.
bool SOError(IDispatch* control, int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
             int32_t& errorResponse);
bool SOStatusUpdate(IDispatch* control, int32_t data);

}  // namespace control_object_calls
