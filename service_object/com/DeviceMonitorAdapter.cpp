#include "service_object/com/DeviceMonitorAdapter.h"

#include "device/BlkConn.h"
#include "device/win/DeviceMonitor.h"
#include "device/win/UsbHidConn.h"
#include "device/win/UsbHidInfo.h"

namespace {

class DeviceMonitorAdapter final : public HotPlugMonitor {
public:
    DeviceMonitorAdapter(HINSTANCE module, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId)
        : monitor_(module, interfaceClass, vendorId, productId) {}

    void SetCallback(Callback callback, void* context) override { monitor_.SetCallback(callback, context); }
    bool Start() override { return monitor_.Start(); }
    void Stop() override { monitor_.Stop(); }

private:
    UsbDevice::DeviceMonitor monitor_;
};

}  // namespace

std::unique_ptr<HotPlugMonitor> CreateDeviceMonitorFor(HINSTANCE module, MorvanHardware::MorvanDevice& scanner) {
    auto* block = dynamic_cast<Transmission::BlkConn*>(scanner.GetConnection());
    if (!block) return nullptr;
    auto* hid = dynamic_cast<Transmission::UsbHidConn*>(&block->GetInner());
    if (!hid) return nullptr;
    const UsbDevice::UsbHidInfo* info = hid->GetDeviceInfo();
    if (!info) return nullptr;
    return std::make_unique<DeviceMonitorAdapter>(module, info->GetInterfaceClass(), info->GetVendorId(),
                                                  info->GetProductId());
}
