#include "service_object/com/ScannerClaimDependencies.h"

#include "device/win/BarcodeScanner.h"
#include "platform/com/ComApartment.h"
#include "platform/com/ComModule.h"
#include "platform/diag/Log.h"
#include "platform/hid/HidApi.h"
#include "settings/ScannerSettings.h"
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

// The device stack is assembled here alone, once per claim: the HID table, the IDs and the
// serial number or path that pick the scanner come from the device name's settings, and the
// scanner, every scanner an arrival makes, and the monitor get the same ones.
DeviceStack AssembleDeviceStack(HINSTANCE module, std::u16string_view deviceName) {
    const std::wstring name(deviceName.begin(), deviceName.end());
    const settings::ScannerSettings settings = settings::ReadScannerSettings(name);
    if (settings.refusedVirtualOverride) {
        platform::diag::Error("claim", "MORVANTIX_HID_BACKEND=virtual ignored: the machine's settings do not allow "
                                       "test overrides (AllowTestOverrides)");
    }
    if (settings.deviceNameUnusable) {
        platform::diag::Error("claim", "the device name cannot name a settings key (it holds a '\\'): the "
                                       "machine's settings alone are used");
    }
    if (!settings.unusable.empty()) {
        // Falling back to any scanner could hand this device name another lane's scanner.
        platform::diag::Error("claim", "device name \"%s\": %s: no scanner is claimed until it is mended or removed",
                              platform::diag::Utf8(name).c_str(), settings.unusable.c_str());
        return DeviceStack{};
    }
    const platform::hid::HidApi& api = platform::hid::HidApiFor(settings.backend);
    UsbDevice::DeviceSelection selection;
    selection.vendorId = settings.vendorId;
    selection.productId = settings.productId;
    selection.serialNumber = settings.serialNumber;
    selection.devicePath = settings.devicePath;
    platform::diag::Info("claim", "device name \"%s\": VID_%04X&PID_%04X, backend %s, SerialNumber \"%s\", DevicePath \"%s\"",
                         platform::diag::Utf8(name).c_str(), static_cast<unsigned>(selection.vendorId),
                         static_cast<unsigned>(selection.productId), platform::hid::BackendName(settings.backend),
                         platform::diag::Utf8(selection.serialNumber).c_str(),
                         platform::diag::Utf8(selection.devicePath).c_str());
    DeviceStack stack;
    stack.createScanner = [&api, selection]() -> std::unique_ptr<MorvanHardware::MorvanDevice> {
        return std::make_unique<MorvanHardware::BarcodeScanner>(api, selection);
    };
    stack.createMonitor = [&api, module, selection](MorvanHardware::MorvanDevice&) {
        return CreateDeviceMonitor(api, module, selection.vendorId, selection.productId);
    };
    return stack;
}

}  // namespace

ClaimDependencies ScannerClaimDependencies(
    HINSTANCE module, std::function<void(std::u16string_view name, std::u16string_view description)> storeDeviceTexts) {
    ClaimDependencies deps;
    deps.assembleDeviceStack = [module](std::u16string_view deviceName) {
        return AssembleDeviceStack(module, deviceName);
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
