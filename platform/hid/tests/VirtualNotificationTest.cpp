// Arrival and removal of virtual devices reach windows registered through the virtual table.
// Vendor ID 0xA3A0 belongs to this test program (see VirtualHidApiTest.cpp).
#include "platform/hid/HidApi.h"
#include "platform/hid/VirtualHidPort.h"
#include "platform/hid/testing/HidHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace platform::hid {
namespace {

using namespace std::chrono_literals;

struct Notice {
    WPARAM event;
    DWORD deviceType;
    std::wstring path;
    bool instanceListed;  // the device's instance ID could be looked up from inside the handler
};

// A hidden message-only window on its own thread, registered for HID interface notices as a
// hot-plug monitor registers; it records each WM_DEVICECHANGE it gets.
class NoticeWindow {
public:
    explicit NoticeWindow(DWORD flags = DEVICE_NOTIFY_WINDOW_HANDLE, const GUID* interfaceClass = nullptr,
                          bool unregisterOnClose = true)
        : unregisterOnClose_(unregisterOnClose) {
        std::promise<void> ready;
        thread_ = std::thread([this, flags, interfaceClass, &ready] { Run(flags, interfaceClass, ready); });
        ready.get_future().wait();
    }
    ~NoticeWindow() {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    bool Registered() const { return notification_ != nullptr; }
    HWND Window() const { return window_; }

    // The notices about paths containing `about`, once `count` of them have come (or the wait ends).
    std::vector<Notice> WaitFor(const std::wstring& about, size_t count, std::chrono::milliseconds wait = 3s) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::vector<Notice> found;
        changed_.wait_for(lock, wait, [&] {
            found = Matching(about);
            return found.size() >= count;
        });
        return found;
    }
    void Unregister() {
        std::promise<BOOL> done;
        std::thread([&] { done.set_value(VirtualHidApi().UnregisterDeviceNotification(notification_)); }).join();
        EXPECT_TRUE(done.get_future().get());
    }

private:
    std::vector<Notice> Matching(const std::wstring& about) const {
        std::vector<Notice> found;
        for (const Notice& notice : notices_) {
            if (AsciiLower(notice.path).find(AsciiLower(about)) != std::wstring::npos) found.push_back(notice);
        }
        return found;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<NoticeWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self && lParam) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            Notice notice{wParam, header->dbch_devicetype, {}, false};
            if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                notice.path = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_name;
                // What a monitor does on a notice: look the instance up, absent devices included.
                const std::wstring id = InstanceIdFromInterfacePath(notice.path);
                for (const std::wstring& listed : testing::HidInstanceIds(VirtualHidApi(), false)) {
                    notice.instanceListed |= listed == id;
                }
            }
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->notices_.push_back(notice);
            self->changed_.notify_all();
            return TRUE;
        }
        if (message == WM_CLOSE) {
            if (self && self->notification_ && self->unregisterOnClose_) {
                VirtualHidApi().UnregisterDeviceNotification(self->notification_);
            }
            ::DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) {
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    void Run(DWORD flags, const GUID* interfaceClass, std::promise<void>& ready) {
        static std::atomic<int> classCounter{0};
        const std::wstring className = L"VirtualNoticeWindow" + std::to_wstring(classCounter++);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &NoticeWindow::Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowW(className.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, this);
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        VirtualHidApi().HidD_GetHidGuid(&filter.dbcc_classguid);
        if (interfaceClass) filter.dbcc_classguid = *interfaceClass;
        notification_ = VirtualHidApi().RegisterDeviceNotificationW(window_, &filter, flags);
        ready.set_value();
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
        ::UnregisterClassW(className.c_str(), windowClass.hInstance);
    }

    const bool unregisterOnClose_;
    std::thread thread_;
    HWND window_ = nullptr;               // set before ready, then read-only
    HDEVNOTIFY notification_ = nullptr;  // set before ready, then read-only
    std::mutex mutex_;                   // guards notices_
    std::condition_variable changed_;
    std::vector<Notice> notices_;
};

std::unique_ptr<VirtualHidPort> Publish(uint16_t productId) {
    VirtualDeviceDescription description;
    description.vendorId = 0xA3A0;
    description.productId = productId;
    std::wstring why;
    return VirtualHidPort::Publish(description, nullptr, &why);
}

TEST(VirtualNotificationTest, PlugAndUnplugReachARegisteredWindowWithThePath) {
    NoticeWindow window;
    ASSERT_TRUE(window.Registered());
    auto port = Publish(0x1001);
    ASSERT_TRUE(port);
    port->Unplug();
    ASSERT_TRUE(port->Plug());
    port.reset();

    const std::vector<Notice> notices = window.WaitFor(L"vid_a3a0&pid_1001", 4);
    ASSERT_EQ(notices.size(), 4u);
    const WPARAM expected[] = {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL,
                               DBT_DEVICEREMOVECOMPLETE};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].event, expected[i]) << i;
        EXPECT_EQ(notices[i].deviceType, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE));
        EXPECT_EQ(notices[i].path, notices[0].path);
        // The notice comes while the device is still in the device list, removals included.
        EXPECT_TRUE(notices[i].instanceListed) << i;
    }
}

TEST(VirtualNotificationTest, NothingAfterUnregisteringOrForAnotherClass) {
    const GUID otherClass = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    NoticeWindow other(DEVICE_NOTIFY_WINDOW_HANDLE, &otherClass);
    NoticeWindow all(DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES, &otherClass);
    NoticeWindow gone;
    ASSERT_TRUE(other.Registered() && all.Registered() && gone.Registered());
    gone.Unregister();

    auto port = Publish(0x1002);
    ASSERT_TRUE(port);
    EXPECT_EQ(all.WaitFor(L"pid_1002", 1).size(), 1u);
    EXPECT_TRUE(other.WaitFor(L"pid_1002", 1, 200ms).empty());
    EXPECT_TRUE(gone.WaitFor(L"pid_1002", 1, 200ms).empty());
}

TEST(VirtualNotificationTest, RegistrationRefusesWhatItCannotServe) {
    const HidApi& api = VirtualHidApi();
    NoticeWindow window;
    DEV_BROADCAST_HDR handleFilter{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_HANDLE, 0};
    EXPECT_EQ(api.RegisterDeviceNotificationW(window.Window(), &handleFilter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    EXPECT_EQ(api.RegisterDeviceNotificationW(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(api.RegisterDeviceNotificationW(window.Window(), &filter, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
    EXPECT_FALSE(api.UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(&filter)));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(VirtualNotificationTest, AWindowThatWentAwayIsSkipped) {
    // Destroyed without unregistering, as a crashed process leaves its registrations.
    auto window = std::make_unique<NoticeWindow>(DEVICE_NOTIFY_WINDOW_HANDLE, nullptr, false);
    ASSERT_TRUE(window->Registered());
    window.reset();
    const auto start = std::chrono::steady_clock::now();
    auto port = Publish(0x1003);
    ASSERT_TRUE(port);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace platform::hid
