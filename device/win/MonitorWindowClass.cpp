#include "device/win/MonitorWindowClass.h"

#include <map>
#include <mutex>

namespace UsbDevice {

namespace {

constexpr UINT kStyle = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;

struct Registration {
    int users = 0;
    HBRUSH background = nullptr;  // deleted with the class
};

// Every registration of the class in this process, by module. One lock for the table and the
// register and unregister calls, so that a class is never unregistered under a joining user.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
std::map<HINSTANCE, Registration>& Table() {  // guarded by TableLock()
    static std::map<HINSTANCE, Registration> table;
    return table;
}

}  // namespace

MonitorWindowClass::MonitorWindowClass(HINSTANCE instance, WNDPROC procedure) : instance_(instance) {
    std::lock_guard<std::mutex> guard(TableLock());
    Registration& registration = Table()[instance];
    if (registration.users == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = kStyle;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
        windowClass.hIconSm = ::LoadIconW(nullptr, IDI_APPLICATION);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = ::CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        windowClass.lpszClassName = kName;
        if (!::RegisterClassExW(&windowClass)) {
            error_ = ::GetLastError();
            if (windowClass.hbrBackground != nullptr) ::DeleteObject(windowClass.hbrBackground);
            Table().erase(instance);
            return;
        }
        registration.background = windowClass.hbrBackground;
    }
    ++registration.users;
    registered_ = true;
}

MonitorWindowClass::~MonitorWindowClass() {
    if (!registered_) return;
    std::lock_guard<std::mutex> guard(TableLock());
    auto found = Table().find(instance_);
    if (found == Table().end() || --found->second.users > 0) return;
    // The last window of the class is gone: the last user destroys its window before leaving.
    // TODO(diag): a failed unregistration (a window of the class still alive) is written to the
    // diagnostics log once it exists; no caller can hear it from a destructor.
    ::UnregisterClassW(kName, instance_);
    if (found->second.background != nullptr) ::DeleteObject(found->second.background);
    Table().erase(found);
}

}  // namespace UsbDevice
