// Notices the scanner being unplugged and plugged in: a hidden window on a thread of its own
// receives the device-interface notifications of one interface class, and arrivals and
// removals of devices with the scanner's vendor and product ID are reported to a callback with
// the device's path (which of several such devices it was is the callback's to judge).
// Any number of monitors may run in one process at once; each gets every notice.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "device/win/MonitorWindowClass.h"
#include "platform/hid/HidApi.h"

namespace UsbDevice {

// arrived: 1 for an arrival, 0 for a removal; devicePath: the device's interface path as the
// notice spells it, UTF-8. Called on the monitor thread; must return promptly.
using MonitorCallback = void (*)(int32_t arrived, const std::string& devicePath, void* context);

class DeviceMonitor {
public:
    static constexpr const wchar_t* kClassName = MonitorWindowClass::kName;
    static constexpr const wchar_t* kWindowTitle = L"DeviceMonitor Window";

    // api: the table the scanner is reached through (it outlives the monitor); the window is
    // made with instance.
    DeviceMonitor(const platform::hid::HidApi& api, HINSTANCE instance, const GUID& interfaceClass, uint32_t vendorId,
                  uint32_t productId);
    virtual ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Before Start.
    void SetCallback(MonitorCallback callback, void* context);
    // Returns once the monitor watches (its window exists and is registered for notices: a
    // change made after it returns is reported) - true - or once it is known that it cannot:
    // false, the thread has ended, and StartError() tells why. True at once while running;
    // false for a monitor that has been stopped.
    bool Start();
    // The system error of the last Start that failed (ERROR_SUCCESS otherwise).
    DWORD StartError() const;
    // Ends the thread in every state. Not restarted afterwards.
    void Stop();

    // Does an interface path name a device with our IDs that SetupAPI knows (present ones
    // for an arrival, present or absent for a removal)?
    bool Matches(const std::wstring& interfacePath, bool arrival) const;
    // Whether the device at interfacePath is still enumerated as present or still answers an
    // open: then a removal notice of it is not believed.
    bool StillThere(const std::wstring& interfacePath) const;

private:
    enum class Startup { NotStarted, Starting, Watching, Failed };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The thread's entry: Run, and what its end by an exception means.
    void RunGuarded();
    void Run();
    void ReportStartup(Startup result, HWND window, DWORD error);
    bool RegisterForNotifications(HWND window);
    void UnregisterNotifications();
    void OnDeviceChange(WPARAM event, LPARAM header);

    HINSTANCE instance_;
    GUID interfaceClass_;
    std::string filter_;
    uint32_t vendorId_;
    uint32_t productId_;
    const platform::hid::HidApi& api_;

    mutable std::mutex lock_;
    std::condition_variable startupChanged_;
    Startup startup_ = Startup::NotStarted;  // guarded by lock_
    DWORD startError_ = ERROR_SUCCESS;       // guarded by lock_
    HWND window_ = nullptr;       // guarded by lock_; written by the monitor thread
    bool stopping_ = false;       // guarded by lock_
    MonitorCallback callback_ = nullptr;  // guarded by lock_, with context_
    void* context_ = nullptr;             // guarded by lock_
    std::thread thread_;          // belongs to the thread that starts and stops the monitor

    HDEVNOTIFY notification_ = nullptr;  // belongs to the monitor thread
};

}  // namespace UsbDevice
