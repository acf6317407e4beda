#include "device/win/DeviceMonitor.h"

#include <system_error>
#include <vector>

#include "device/HidPaths.h"
#include "device/win/DeviceInfoSet.h"
#include "device/win/FilterList.h"
#include "device/win/MonitorWindowClass.h"
#include "device/wire/WireTap.h"
#include "platform/diag/Guarded.h"
#include "platform/diag/Log.h"
#include "platform/text/TextConversion.h"
#include "platform/win/UniqueHandle.h"

namespace UsbDevice {

namespace {

// The system's maximum device instance ID length, with room to spare.
constexpr DWORD kInstanceIdCapacity = 512;

}  // namespace

DeviceMonitor::DeviceMonitor(const platform::hid::HidApi& api, HINSTANCE instance, const GUID& interfaceClass,
                             uint32_t vendorId, uint32_t productId)
    : instance_(instance),
      interfaceClass_(interfaceClass),
      filter_(MonitorFilter(vendorId, productId)),
      vendorId_(vendorId),
      productId_(productId),
      api_(api) {}

DeviceMonitor::~DeviceMonitor() { Stop(); }

void DeviceMonitor::SetCallback(MonitorCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
    context_ = context;
}

bool DeviceMonitor::Start() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (startup_ == Startup::Watching) return true;
        if (stopping_) return false;  // a stopped monitor is not restarted
        startup_ = Startup::Starting;
        startError_ = ERROR_SUCCESS;
    }
    if (thread_.joinable()) thread_.join();  // an earlier start that failed has ended
    try {
        thread_ = std::thread(&DeviceMonitor::RunGuarded, this);
    } catch (const std::system_error& error) {
        std::lock_guard<std::mutex> guard(lock_);
        startup_ = Startup::Failed;
        startError_ = static_cast<DWORD>(error.code().value());
        return false;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // The thread makes its window and registers it without anything of this thread's: no
    // message needs handling here meanwhile.
    startupChanged_.wait(guard, [this] { return startup_ != Startup::Starting; });
    if (startup_ == Startup::Watching) return true;
    const DWORD error = startError_;
    guard.unlock();
    thread_.join();  // it ends at once after a failure
    platform::diag::Error("monitor", "cannot watch %s: window or notice registration failed, error %lu",
                          filter_.c_str(), error);
    return false;
}

DWORD DeviceMonitor::StartError() const {
    std::lock_guard<std::mutex> guard(lock_);
    return startError_;
}

void DeviceMonitor::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        // Without a window yet, the thread sees stopping_ as it reports its start and closes
        // the window itself.
        if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
        callback_ = nullptr;
        context_ = nullptr;
    }
    if (thread_.joinable()) thread_.join();
}

void DeviceMonitor::RunGuarded() {
    if (platform::diag::RunGuarded("monitor", "monitor thread", [this] { Run(); })) return;
    // The thread ends here (its window, if it had one, goes with it). A Start waiting for the
    // window hears that it failed; a running claim keeps its scanner but no longer hears unplug
    // and plug, as when the monitor could not start.
    UnregisterNotifications();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (startup_ == Startup::Starting) {
            startup_ = Startup::Failed;
            startError_ = ERROR_GEN_FAILURE;
        } else {
            startup_ = Startup::NotStarted;
        }
        window_ = nullptr;
    }
    startupChanged_.notify_all();
    platform::diag::Error("monitor", "%s: unplug and plug are no longer watched", filter_.c_str());
}

void DeviceMonitor::Run() {
    MonitorWindowClass windowClass(instance_, &DeviceMonitor::WindowProc);
    if (!windowClass.registered()) {
        ReportStartup(Startup::Failed, nullptr, windowClass.error());
        return;
    }
    HWND window = ::CreateWindowExW(WS_EX_APPWINDOW | WS_EX_CLIENTEDGE, kClassName, kWindowTitle,
                                    WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, nullptr, nullptr, instance_,
                                    this);
    if (window == nullptr) {
        ReportStartup(Startup::Failed, nullptr, ::GetLastError());
        return;
    }
    if (!RegisterForNotifications(window)) {
        const DWORD error = ::GetLastError();
        ::DestroyWindow(window);
        ReportStartup(Startup::Failed, nullptr, error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE);
        return;
    }
    ReportStartup(Startup::Watching, window, ERROR_SUCCESS);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        window_ = nullptr;
        startup_ = Startup::NotStarted;
    }
    // The class is left only after its last window here has gone.
    if (::IsWindow(window)) {
        UnregisterNotifications();
        ::DestroyWindow(window);
    }
}

void DeviceMonitor::ReportStartup(Startup result, HWND window, DWORD error) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        startup_ = result;
        startError_ = error;
        window_ = window;
        // A Stop that came while the window was being made found none to post to.
        if (window != nullptr && stopping_) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    startupChanged_.notify_all();
}

LRESULT CALLBACK DeviceMonitor::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<DeviceMonitor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CLOSE:
            self->UnregisterNotifications();
            ::DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        case WM_DEVICECHANGE:
            // Called from the system's message dispatch, which cannot carry an exception: a
            // notice that could not be examined is logged and left, never guessed to be ours
            // (a stray arrival would make the claim replace a working scanner).
            platform::diag::RunGuarded("monitor", "device notice", [&] { self->OnDeviceChange(wParam, lParam); });
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

bool DeviceMonitor::RegisterForNotifications(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass_;
    notification_ = api_.RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return notification_ != nullptr;
}

void DeviceMonitor::UnregisterNotifications() {
    if (notification_ != nullptr) api_.UnregisterDeviceNotification(notification_);
    notification_ = nullptr;
}

void DeviceMonitor::OnDeviceChange(WPARAM event, LPARAM header) {
    MonitorCallback callback;
    void* context;
    {
        std::lock_guard<std::mutex> guard(lock_);
        callback = callback_;
        context = context_;
    }
    if (callback == nullptr) return;
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
    if (broadcast == nullptr || broadcast->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    const auto* deviceInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(broadcast);
    // The name runs to the end of the record; never read past it.
    const size_t nameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    if (broadcast->dbch_size <= nameOffset) return;
    const size_t maxChars = (broadcast->dbch_size - nameOffset) / sizeof(wchar_t);
    const std::wstring path(deviceInterface->dbcc_name, wcsnlen(deviceInterface->dbcc_name, maxChars));
    const bool arrival = event == DBT_DEVICEARRIVAL;
    const bool ours = Matches(path, arrival);
    platform::diag::Log(ours ? platform::diag::Level::Info : platform::diag::Level::Trace, "monitor", "%s of %s%s",
                        arrival ? "arrival" : "removal", platform::diag::Utf8(path).c_str(),
                        ours ? "" : " (not the scanner)");
    if (!ours) return;
    if (!arrival && StillThere(path)) {
        // Any desktop program can send this message: a removal is believed only once the
        // device has gone.
        platform::diag::Error("monitor", "removal of %s ignored: the device is still there",
                              platform::diag::Utf8(path).c_str());
        return;
    }
    device::wire::RecordDeviceChange(arrival, path);
    callback(arrival ? 1 : 0, platform::diag::Utf8(path), context);
}

bool DeviceMonitor::StillThere(const std::wstring& interfacePath) const {
    FilterList present(api_, interfaceClass_, DiscoveryFilter(vendorId_, productId_));
    const std::string wanted = platform::text::NarrowAscii(interfacePath);
    std::wstring path;
    while (present.Next(path)) {
        if (SameDevicePath(platform::text::NarrowAscii(path), wanted)) return true;
    }
    // Not enumerated, yet it may still answer an open: one without access rights asks nothing
    // of the device and is not refused for our own exclusive handle's sake.
    platform::win::UniqueFileHandle device(api_.CreateFileW(interfacePath.c_str(), 0,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                            OPEN_EXISTING, 0, nullptr));
    if (device) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool DeviceMonitor::Matches(const std::wstring& interfacePath, bool arrival) const {
    const auto instanceId = InstanceIdFromInterfacePath(platform::text::NarrowAscii(interfacePath));
    if (!instanceId || instanceId->find(filter_) == std::string::npos) return false;
    const std::wstring enumerator = platform::text::WidenLatin1(EnumeratorOf(*instanceId));
    const DWORD flags = arrival ? (DIGCF_PRESENT | DIGCF_ALLCLASSES) : DIGCF_ALLCLASSES;
    DeviceInfoSet devices(api_, api_.SetupDiGetClassDevsW(nullptr, enumerator.c_str(), nullptr, flags));
    if (!devices.valid()) return false;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!api_.SetupDiEnumDeviceInfo(devices.get(), index, &device)) return false;
        std::vector<wchar_t> id(kInstanceIdCapacity, L'\0');
        if (!api_.SetupDiGetDeviceInstanceIdW(devices.get(), &device, id.data(), kInstanceIdCapacity, nullptr)) {
            return false;
        }
        if (platform::text::NarrowAscii(std::wstring(id.data())) == *instanceId) return true;
    }
}

}  // namespace UsbDevice
