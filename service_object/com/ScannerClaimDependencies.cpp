#include "service_object/com/ScannerClaimDependencies.h"

#include "device/win/BarcodeScanner.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComModule.h"
#include "platform/diag/Log.h"
#include "platform/hid/HidApi.h"
#include "platform/hid/HidSettings.h"
#include "platform/diag/Log.h"
#include "platform/win/SentMessageWait.h"
#include "service_object/com/DeviceMonitorAdapter.h"
#include "service_object/com/ServiceObjectLog.h"

#include <pthread.h>

namespace {

// What an event thread holds until it has ended (see holdWhileEventThreadRuns below).
struct EventThreadHold {
    platform::com::ModuleLock moduleLock;
    std::shared_ptr<platform::diag::Logger> log = HoldServiceObjectLog();
};

// The caller's thread may be the one the control object sends its events to: while the event
// thread finishes a call, the message it sent is handled here.
void JoinHandlingSentMessages(std::thread& thread, const std::atomic<bool>&) {
    if (HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle())))
        platform::win::WaitHandlingSentMessages(handle);
    thread.join();
}

}  // namespace

ClaimDependencies ScannerClaimDependencies(
    HINSTANCE module, std::function<void(std::u16string_view name, std::u16string_view description)> storeDeviceTexts) {
    ClaimDependencies deps;
    // The device stack is assembled here alone: the HID table and the scanner's IDs come from
    // the process's settings, and the scanner and its monitor get the same ones.
    const platform::hid::HidApi& api = platform::hid::ActiveHidApi();
    const platform::hid::HidSettings& settings = platform::hid::ProcessHidSettings();
    if (settings.refusedVirtualOverride) {
        platform::diag::Error("claim", "MORVANTIX_HID_BACKEND=virtual ignored: the machine's settings do not allow "
                                       "test overrides (AllowTestOverrides)");
    }
    const uint32_t vendorId = settings.vendorId;
    const uint32_t productId = settings.productId;
    deps.createScanner = [&api, vendorId, productId]() -> std::unique_ptr<MorvanHardware::MorvanDevice> {
        return std::make_unique<MorvanHardware::BarcodeScanner>(api, vendorId, productId);
    };
    deps.createMonitor = [&api, module, vendorId, productId](MorvanHardware::MorvanDevice&) {
        return CreateDeviceMonitor(api, module, vendorId, productId);
    };
    deps.joinEventThread = &JoinHandlingSentMessages;
    // Our control object raises events on the caller's thread through a sent message: a caller
    // inside one is in the application's handler. A release from anywhere else waits, so the
    // event in flight is raised during the wait and none after the release has returned.
    deps.callerInsideControlCall = [] { return ::InSendMessage() != FALSE; };
    deps.storeDeviceTexts = std::move(storeDeviceTexts);
    // The thread may run on after the last object of the module has gone (a release from
    // inside an event handler): DllCanUnloadNow says no until it has ended, and the log it
    // writes to stays open until then.
    deps.holdWhileEventThreadRuns = []() -> std::shared_ptr<void> { return std::make_shared<EventThreadHold>(); };
    // The event thread calls the control object's IDispatch, which COM allows only from a thread
    // in an apartment: it joins the multithreaded one (it has no message loop) for its life.
    deps.enterEventThread = []() -> std::shared_ptr<void> {
        auto apartment = std::make_shared<platform::com::ComApartment>(COINIT_MULTITHREADED);
        if (FAILED(apartment->Result()))
            platform::diag::Error("events", "event thread cannot join the multithreaded apartment: 0x%08lX",
                                  static_cast<unsigned long>(apartment->Result()));
        return apartment;
    };
    return deps;
}
