// The device monitor's window class, shared by every monitor alive in the process. Windows
// keeps one class of a name per module: registering it again fails, and unregistering it while
// another monitor's window uses it breaks that monitor. So the first user registers it, the
// others count themselves in, and the last one to leave unregisters it.
#pragma once

#include <windows.h>

namespace UsbDevice {

class MonitorWindowClass {
public:
    static constexpr const wchar_t* kName = L"DeviceMonitorWindowClass";

    // Registers the class for instance with this window procedure, or joins its registration.
    MonitorWindowClass(HINSTANCE instance, WNDPROC procedure);
    ~MonitorWindowClass();
    MonitorWindowClass(const MonitorWindowClass&) = delete;
    MonitorWindowClass& operator=(const MonitorWindowClass&) = delete;

    // False when the class could not be registered; error() then holds the system's reason.
    bool registered() const noexcept { return registered_; }
    DWORD error() const noexcept { return error_; }

private:
    HINSTANCE instance_;
    bool registered_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace UsbDevice
