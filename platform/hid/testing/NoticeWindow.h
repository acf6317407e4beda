// A hidden message-only window on its own thread, registered for HID interface notices through
// the virtual table as a hot-plug monitor registers, that records every WM_DEVICECHANGE it gets.
// For tests of the notices that virtual devices send, in this process or from another.
#pragma once

#include "platform/hid/HidApi.h"
#include "platform/hid/VirtualDevicePath.h"
#include "platform/hid/testing/HidHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::hid::testing {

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
        auto ready = std::make_shared<std::promise<void>>();
        std::future<void> started = ready->get_future();
        thread_ = std::thread([this, flags, interfaceClass, ready] { Run(flags, interfaceClass, *ready); });
        started.wait();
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
    bool Unregister() { return VirtualHidApi().UnregisterDeviceNotification(notification_) != FALSE; }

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
                for (const std::wstring& listed : HidInstanceIds(VirtualHidApi(), false)) {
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

}  // namespace platform::hid::testing
