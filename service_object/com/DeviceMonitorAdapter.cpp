/*
 * Lets the claim use the Windows device monitor through the HotPlugMonitor interface, by
 * forwarding each call to a monitor held by value and fixed to the HID interface class.
 */
#include "service_object/com/DeviceMonitorAdapter.h"

#include "device/win/DeviceMonitor.h"
#include "device/win/UsbHidInfo.h"

namespace {

class DeviceMonitorAdapter final : public HotPlugMonitor {
public:
    DeviceMonitorAdapter(const platform::hid::HidApi& api, HINSTANCE module, uint32_t vendorId, uint32_t productId)
        : monitor_(api, module, UsbDevice::HidInterfaceClass(), vendorId, productId) {}

    void SetCallback(Callback callback, void* context) override { monitor_.SetCallback(callback, context); }
    bool Start() override { return monitor_.Start(); }
    void Stop() override { monitor_.Stop(); }

private:
    // Lives exactly as long as the adapter, so whoever owns the returned pointer also decides the
    // monitor's lifetime.
    UsbDevice::DeviceMonitor monitor_;
};

}  // namespace

std::unique_ptr<HotPlugMonitor> CreateDeviceMonitor(const platform::hid::HidApi& api, HINSTANCE module,
                                                    uint32_t vendorId, uint32_t productId) {
    return std::make_unique<DeviceMonitorAdapter>(api, module, vendorId, productId);
}
