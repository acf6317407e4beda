#include "service_object/com/ServiceObjectCore.h"

#include "service_object/com/ControlObjectCalls.h"
#include "service_object/com/ScannerClaimDependencies.h"
#include "service_object/com/ServiceObjectLog.h"

#include <utility>

ServiceObjectCore::ServiceObjectCore(HINSTANCE module)
    : log_(HoldServiceObjectLog()),
      session_(*this, ScannerClaimDependencies(module, [this](std::u16string_view name, std::u16string_view text) {
          // membersLock is held by the caller.
          members_.DeviceName.Assign(name);
          members_.DeviceDescription.Assign(text);
      })) {}

void ServiceObjectCore::SetControlObject(IDispatch* control) {
    platform::com::ComPtr<IDispatch> replacement(control);
    std::lock_guard<std::mutex> guard(controlLock_);
    controlObject_.Swap(replacement);
    // replacement now holds the previous one: released when it goes, after the lock.
}

template <typename Call>
bool ServiceObjectCore::CallControl(Call call) {
    std::shared_ptr<ServiceObjectCore> self = weak_from_this().lock();
    if (!self) return false;  // being destroyed: the session is ending this thread
    platform::com::ComPtr<IDispatch> control;
    {
        std::lock_guard<std::mutex> guard(controlLock_);
        control = controlObject_;
    }
    const bool called = call(control.Get());
    control.Reset();
    self.reset();  // may destroy the core, here on the event thread: nothing of it is touched after
    return called;
}

bool ServiceObjectCore::SOData(int32_t status) {
    return CallControl([&](IDispatch* control) { return control_object_calls::SOData(control, status); });
}

bool ServiceObjectCore::SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus,
                                int32_t& errorResponse) {
    return CallControl([&](IDispatch* control) {
        return control_object_calls::SOError(control, resultCode, resultCodeExtended, errorLocus, errorResponse);
    });
}

bool ServiceObjectCore::SOStatusUpdate(int32_t data) {
    return CallControl([&](IDispatch* control) { return control_object_calls::SOStatusUpdate(control, data); });
}
