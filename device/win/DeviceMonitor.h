// Notices the scanner being unplugged and plugged in: a hidden window on a thread of its own
// receives the device-interface notifications of one interface class, and arrivals and
// removals of devices with the scanner's vendor and product ID are reported to a callback.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hid/HidApi.h"

namespace UsbDevice {

// arrived: 1 for an arrival, 0 for a removal. Called on the monitor thread; must return
// promptly.
using MonitorCallback = void (*)(int32_t arrived, void* context);

class DeviceMonitor {
public:
    static constexpr const wchar_t* kClassName = L"DeviceMonitorWindowClass";
    static constexpr const wchar_t* kWindowTitle = L"DeviceMonitor Window";

    DeviceMonitor(HINSTANCE instance, const GUID& interfaceClass, uint32_t vendorId, uint32_t productId);
    virtual ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Before Start.
    void SetCallback(MonitorCallback callback, void* context);
    // True also when the thread then fails to make its window (it reports nothing then).
    bool Start();
    // Ends the thread in every state, also before its window exists. Not restarted afterwards.
    void Stop();

    // Does an interface path name a device with our IDs that SetupAPI knows (present ones
    // for an arrival, present or absent for a removal)?
    bool Matches(const std::wstring& interfacePath, bool arrival) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();
    bool RegisterForNotifications(HWND window);
    void UnregisterNotifications();
    void OnDeviceChange(WPARAM event, LPARAM header);

    HINSTANCE instance_;
    GUID interfaceClass_;
    std::string filter_;
    const platform::hid::HidApi& api_;

    std::mutex lock_;
    HWND window_ = nullptr;       // guarded by lock_; written by the monitor thread
    bool stopping_ = false;       // guarded by lock_
    MonitorCallback callback_ = nullptr;  // guarded by lock_, with context_
    void* context_ = nullptr;             // guarded by lock_
    std::thread thread_;          // belongs to the thread that starts and stops the monitor

    HDEVNOTIFY notification_ = nullptr;  // belongs to the monitor thread
};

}  // namespace UsbDevice
