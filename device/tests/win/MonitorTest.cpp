// The device monitor: callbacks when the scanner program unplugs and plugs its device, nothing
// for devices with other IDs, and a Stop that ends the thread in every state.
// This program's devices use vendor ID 0xB3C0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "device/tests/win/VirtualDevices.h"
#include "device/win/DeviceMonitor.h"
#include "device/win/UsbHidInfo.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/tests/FakeLogFile.h"
#include "platform/win/UniqueHandle.h"
#include "virtual_scanner/VirtualScannerProcess.h"

using DeviceTesting::Hid;
using DeviceTesting::Publish;
using UsbDevice::DeviceMonitor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kVendor = 0xB3C0;

class Changes {
public:
    static void Callback(int32_t arrived, const std::string&, void* context) {
        static_cast<Changes*>(context)->Add(arrived);
    }

    void Add(int32_t arrived) {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(arrived);
        changed_.notify_all();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit = 20000ms) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return seen_.size() >= count; });
    }
    std::vector<int32_t> Seen() {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int32_t> seen_;  // guarded by lock_
};

HINSTANCE Module() { return ::GetModuleHandleW(nullptr); }

std::wstring Hex(uint16_t id) {
    wchar_t text[8];
    swprintf(text, 8, L"%04X", id);
    return text;
}

TEST(DeviceMonitor, ReportsUnplugAndPlugOfTheScannerProgram) {
    std::string why;
    auto program = virtual_scanner::VirtualScannerProcess::Start({L"--vid", Hex(kVendor), L"--pid", L"0D01"}, &why);
    ASSERT_TRUE(program) << why;

    Changes changes;
    DeviceMonitor monitor(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D01);
    monitor.SetCallback(&Changes::Callback, &changes);
    // Start returns once notices reach the monitor: a change right after it is not missed.
    ASSERT_TRUE(monitor.Start());
    EXPECT_TRUE(monitor.Start());  // already running

    EXPECT_EQ(program->Command("unplug"), "ok");
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(program->Command("plug"), "ok");
    ASSERT_TRUE(changes.WaitFor(2));
    // One more cycle behind them: had a notice come twice, it would show in front of it.
    EXPECT_EQ(program->Command("unplug"), "ok");
    ASSERT_TRUE(changes.WaitFor(3));
    EXPECT_EQ(changes.Seen(), (std::vector<int32_t>{0, 1, 0}));
    monitor.Stop();
}

TEST(DeviceMonitor, IgnoresDevicesWithOtherIds) {
    Changes changes;
    DeviceMonitor monitor(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D02);
    monitor.SetCallback(&Changes::Callback, &changes);
    ASSERT_TRUE(monitor.Start());

    auto otherProduct = Publish({kVendor, 0x0D03, L"3&01&0&0000"});
    auto otherVendor = Publish({static_cast<uint16_t>(kVendor + 1), 0x0D02, L"3&02&0&0000"});
    otherProduct->Unplug();
    otherVendor->Unplug();
    ASSERT_TRUE(otherProduct->Plug());
    // One of ours, last: notices come in order, so any call for the others would be in front.
    auto ours = Publish({kVendor, 0x0D02, L"3&03&0&0000"});
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(changes.Seen(), std::vector<int32_t>{1});
    monitor.Stop();
}

// The thread of this process's one running monitor, found through its window; empty when there
// is no such window.
platform::win::UniqueKernelHandle MonitorThread() {
    struct Search {
        DWORD process = ::GetCurrentProcessId();
        DWORD thread = 0;
        int windows = 0;
    } search;
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            wchar_t name[64] = {};
            DWORD process = 0;
            const DWORD thread = ::GetWindowThreadProcessId(window, &process);
            if (process == s->process && ::GetClassNameW(window, name, 64) &&
                std::wstring(name) == DeviceMonitor::kClassName) {
                s->thread = thread;
                ++s->windows;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.windows != 1) return {};
    return platform::win::UniqueKernelHandle(::OpenThread(SYNCHRONIZE, FALSE, search.thread));
}

// Stop must end the thread whatever it is doing, also right after Start or before any Start:
// once Stop returns, the thread is gone, so no callback can follow.
TEST(DeviceMonitor, StopEndsTheThreadInEveryState) {
    for (int round = 0; round < 20; ++round) {
        DeviceMonitor monitor(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D04);
        ASSERT_TRUE(monitor.Start());
        const platform::win::UniqueKernelHandle thread = MonitorThread();
        ASSERT_TRUE(thread) << "round " << round << ": no window of the monitor";
        monitor.Stop();
        EXPECT_EQ(::WaitForSingleObject(thread.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "round " << round;
        monitor.Stop();  // twice is harmless
        EXPECT_FALSE(monitor.Start());  // a stopped monitor is not restarted
    }
    DeviceMonitor neverStarted(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D04);
    neverStarted.Stop();
}

// Every monitor of the process gets the notices of its devices, however many run at once and
// whichever of them ends first: they share the window class, and the last one to end takes it
// away.
TEST(DeviceMonitor, MonitorsRunningAtOnceInOneProcessEachReport) {
    Changes first;
    Changes second;
    Changes other;
    DeviceMonitor one(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D05);
    DeviceMonitor two(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D05);
    DeviceMonitor three(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D07);
    one.SetCallback(&Changes::Callback, &first);
    two.SetCallback(&Changes::Callback, &second);
    three.SetCallback(&Changes::Callback, &other);
    ASSERT_TRUE(one.Start());
    ASSERT_TRUE(two.Start());
    ASSERT_TRUE(three.Start());

    auto device = Publish({kVendor, 0x0D05, L"3&05&0&0000"});
    auto otherDevice = Publish({kVendor, 0x0D07, L"3&07&0&0000"});
    ASSERT_TRUE(first.WaitFor(1));
    ASSERT_TRUE(second.WaitFor(1));
    ASSERT_TRUE(other.WaitFor(1));

    // The first one ends; the others keep their window and their class.
    one.Stop();
    device->Unplug();
    otherDevice->Unplug();
    ASSERT_TRUE(second.WaitFor(2));
    ASSERT_TRUE(other.WaitFor(2));
    EXPECT_EQ(first.Seen(), std::vector<int32_t>{1});
    EXPECT_EQ(second.Seen(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(other.Seen(), (std::vector<int32_t>{1, 0}));
    two.Stop();
    three.Stop();

    // With every monitor gone the class went too; a new monitor registers it afresh.
    Changes later;
    DeviceMonitor four(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D05);
    four.SetCallback(&Changes::Callback, &later);
    ASSERT_TRUE(four.Start());
    ASSERT_TRUE(device->Plug());
    ASSERT_TRUE(later.WaitFor(1));
    EXPECT_EQ(later.Seen(), std::vector<int32_t>{1});
}

// A monitor that cannot make its window says so, and why; here another party of the process
// owns a class of the monitor's name.
TEST(DeviceMonitor, StartFailsWhenTheWindowCannotBeMade) {
    WNDCLASSEXW foreign{};
    foreign.cbSize = sizeof foreign;
    foreign.lpfnWndProc = &::DefWindowProcW;
    foreign.hInstance = Module();
    foreign.lpszClassName = DeviceMonitor::kClassName;
    ASSERT_NE(::RegisterClassExW(&foreign), 0) << ::GetLastError();
    DeviceMonitor monitor(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D08);
    EXPECT_FALSE(monitor.Start());
    EXPECT_EQ(monitor.StartError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    ASSERT_TRUE(::UnregisterClassW(DeviceMonitor::kClassName, Module()));

    // Once the way is free it starts.
    EXPECT_TRUE(monitor.Start());
    monitor.Stop();
}

}  // namespace

namespace {

// The monitor window of this process (other programs may run monitors of their own).
HWND OurMonitorWindow() {
    for (HWND window = nullptr;;) {
        window = ::FindWindowExW(nullptr, window, DeviceMonitor::kClassName, DeviceMonitor::kWindowTitle);
        if (window == nullptr) return nullptr;
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId()) return window;
    }
}

// Broadcasts of other kinds, names the device list does not know, and records too short to
// hold a name are dropped without a call (and without reading past the record).
TEST(DeviceMonitor, IgnoresOtherBroadcastsAndUnknownOrTruncatedNames) {
    auto device = Publish({kVendor, 0x0D06, L"3&06&0&0000"});
    Changes changes;
    DeviceMonitor monitor(Hid(), Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D06);
    monitor.SetCallback(&Changes::Callback, &changes);
    ASSERT_TRUE(monitor.Start());
    HWND window = nullptr;
    ASSERT_TRUE(DeviceTesting::WaitUntil([&] {
        window = OurMonitorWindow();
        return window != nullptr;
    }));

    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));

    // A record with room for the name that follows it.
    auto send = [&](WPARAM event, const std::wstring& name, DWORD size = 0) {
        std::vector<uint8_t> block(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + (name.size() + 1) * sizeof(wchar_t), 0);
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
        record->dbcc_size = size != 0 ? size : static_cast<DWORD>(block.size());
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        record->dbcc_classguid = UsbDevice::HidInterfaceClass();
        std::copy(name.begin(), name.end(), record->dbcc_name);
        ::SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(block.data()));
    };
    const std::wstring unknown = L"\\\\?\\hid#vid_b3c0&pid_0d06#3&99&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    send(DBT_DEVICEARRIVAL, unknown);
    send(DBT_DEVICEARRIVAL, device->InterfacePath(), 8);  // truncated: no name in it
    send(DBT_DEVICEQUERYREMOVE, device->InterfacePath());  // not an arrival or a removal
    send(DBT_DEVICEARRIVAL, L"hid#vid_b3c0&pid_0d06#3&06&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");  // no prefix
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_TRUE(changes.Seen().empty());

    // The same record with a known name is reported.
    send(DBT_DEVICEARRIVAL, device->InterfacePath());
    EXPECT_EQ(changes.Seen(), std::vector<int32_t>{1});
    monitor.Stop();
}

// Nothing thrown on the monitor's thread ends the process: a notice whose check throws is
// logged and left (the next one is reported as usual), and a thread that throws before it
// watches makes Start fail instead of leaving it waiting.
std::atomic<int> classDevsThrowsLeft{0};

HDEVINFO WINAPI ClassDevsThatThrowOnce(const GUID* interfaceClass, PCWSTR enumerator, HWND parent, DWORD flags) {
    if (classDevsThrowsLeft.fetch_sub(1) > 0) throw std::runtime_error("device list broke");
    return Hid().SetupDiGetClassDevsW(interfaceClass, enumerator, parent, flags);
}

HDEVNOTIFY WINAPI RegistrationThatThrows(HANDLE, LPVOID, DWORD) { throw std::bad_alloc(); }

TEST(DeviceMonitor, AnExceptionOnItsThreadIsLoggedAndTheProcessLives) {
    auto files = std::make_shared<platform::diag::testing::FakeFiles>();
    auto log = platform::diag::AcquireProcessLog([&] {
        return std::make_unique<platform::diag::Logger>(platform::diag::Level::Error,
                                                        std::make_unique<platform::diag::testing::FakeLogFile>(files));
    });
    auto device = Publish({kVendor, 0x0D0B, L"3&0B&0&0000"});
    platform::hid::HidApi throwing = Hid();
    throwing.SetupDiGetClassDevsW = &ClassDevsThatThrowOnce;
    classDevsThrowsLeft = 1;
    Changes changes;
    DeviceMonitor monitor(throwing, Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D0B);
    monitor.SetCallback(&Changes::Callback, &changes);
    ASSERT_TRUE(monitor.Start());
    HWND window = nullptr;
    ASSERT_TRUE(DeviceTesting::WaitUntil([&] {
        window = OurMonitorWindow();
        return window != nullptr;
    }));
    const std::wstring name = device->InterfacePath();
    std::vector<uint8_t> block(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + (name.size() + 1) * sizeof(wchar_t), 0);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
    record->dbcc_size = static_cast<DWORD>(block.size());
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = UsbDevice::HidInterfaceClass();
    std::copy(name.begin(), name.end(), record->dbcc_name);
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(block.data()));
    EXPECT_TRUE(changes.Seen().empty());
    ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(block.data()));
    EXPECT_EQ(changes.Seen(), std::vector<int32_t>{1});
    monitor.Stop();

    platform::hid::HidApi cannotRegister = Hid();
    cannotRegister.RegisterDeviceNotificationW = &RegistrationThatThrows;
    DeviceMonitor broken(cannotRegister, Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D0B);
    EXPECT_FALSE(broken.Start());
    EXPECT_EQ(broken.StartError(), static_cast<DWORD>(ERROR_GEN_FAILURE));

    ASSERT_TRUE(platform::diag::FlushProcessLog());
    const std::string text = files->All();
    EXPECT_NE(text.find("ERROR monitor: device notice: exception: device list broke\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR monitor: monitor thread: out of memory\r\n"), std::string::npos) << text;
}

}  // namespace
