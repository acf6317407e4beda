// The part of the service object that its own threads reach: the members, the control object's
// IDispatch and the claim session, which is the event queue's owner.
//
// Lifetime: the COM object owns the core through a shared pointer, and every control call the
// event thread makes holds it as well (taken from a weak reference, which fails once the core
// is being destroyed). The application may let the service object go from inside its event
// handler - close the control there, or drop the last reference - while the event thread waits
// in that very call: the core, with the session and the thread's claim, then goes on the event
// thread once the call has returned, and nothing waits for itself.
//
// Locks: the members' membersLock (SharedMembers.h); controlLock_ guards controlObject_ alone
// and is a leaf: nothing is called while it is held.
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/ComPtr.h"
#include "platform/diag/Logger.h"
#include "service_object/claim/ClaimSession.h"
#include "service_object/com/ScannerSOMembers.h"
#include "service_object/events/EventOwner.h"

#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>

class ServiceObjectCore final : public EventOwner, public std::enable_shared_from_this<ServiceObjectCore> {
public:
    // module: where the hot-plug monitor makes its window.
    explicit ServiceObjectCore(HINSTANCE module);
    ~ServiceObjectCore() = default;

    ServiceObjectCore(const ServiceObjectCore&) = delete;
    ServiceObjectCore& operator=(const ServiceObjectCore&) = delete;

    ScannerSOMembers& AllMembers() noexcept { return members_; }
    ClaimSession& Session() noexcept { return session_; }

    // The control object of OpenService; the one it replaces is released outside the lock.
    void SetControlObject(IDispatch* control);

    // EventOwner: the event thread's calls of the control object.
    SharedMembers& Members() override { return members_; }
    bool SOData(int32_t status) override;
    bool SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus, int32_t& errorResponse) override;
    bool SOStatusUpdate(int32_t data) override;

private:
    // Runs call with the core and the control object held; false without a call once the core
    // is being destroyed.
    template <typename Call>
    bool CallControl(Call call);

    platform::com::ModuleLock moduleLock_;
    // The process's diagnostics log, held for as long as the session may write to it.
    const std::shared_ptr<platform::diag::Logger> log_;
    ScannerSOMembers members_;
    std::mutex controlLock_;
    platform::com::ComPtr<IDispatch> controlObject_;  // guarded by controlLock_
    // Last: destroyed first, so it releases the claim and ends its threads while the rest is here.
    ClaimSession session_;
};
