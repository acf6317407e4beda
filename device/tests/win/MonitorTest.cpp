// The device monitor: callbacks when the scanner program unplugs and plugs its device, nothing
// for devices with other IDs, and a Stop that ends the thread in every state.
// This program's devices use vendor ID 0xB3C0.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/tests/win/VirtualDevices.h"
#include "device/win/DeviceMonitor.h"
#include "device/win/UsbHidInfo.h"
#include "virtual_scanner/VirtualScannerProcess.h"

using DeviceTesting::Publish;
using UsbDevice::DeviceMonitor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kVendor = 0xB3C0;

class Changes {
public:
    static void Callback(int32_t arrived, void* context) { static_cast<Changes*>(context)->Add(arrived); }

    void Add(int32_t arrived) {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(arrived);
        changed_.notify_all();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit = 5000ms) {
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

// Lets the monitor thread make its window and register before a change is made.
void LetTheMonitorSettle() { std::this_thread::sleep_for(300ms); }

TEST(DeviceMonitor, ReportsUnplugAndPlugOfTheScannerProgram) {
    std::string why;
    auto program = virtual_scanner::VirtualScannerProcess::Start({L"--vid", Hex(kVendor), L"--pid", L"0D01"}, &why);
    ASSERT_TRUE(program) << why;

    Changes changes;
    DeviceMonitor monitor(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D01);
    monitor.SetCallback(&Changes::Callback, &changes);
    ASSERT_TRUE(monitor.Start());
    EXPECT_TRUE(monitor.Start());  // already running
    LetTheMonitorSettle();

    EXPECT_EQ(program->Command("unplug"), "ok");
    ASSERT_TRUE(changes.WaitFor(1));
    EXPECT_EQ(program->Command("plug"), "ok");
    ASSERT_TRUE(changes.WaitFor(2));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(changes.Seen(), (std::vector<int32_t>{0, 1}));
    monitor.Stop();
}

TEST(DeviceMonitor, IgnoresDevicesWithOtherIds) {
    Changes changes;
    DeviceMonitor monitor(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D02);
    monitor.SetCallback(&Changes::Callback, &changes);
    ASSERT_TRUE(monitor.Start());
    LetTheMonitorSettle();

    auto otherProduct = Publish({kVendor, 0x0D03, L"3&01&0&0000"});
    auto otherVendor = Publish({static_cast<uint16_t>(kVendor + 1), 0x0D02, L"3&02&0&0000"});
    otherProduct->Unplug();
    otherVendor->Unplug();
    ASSERT_TRUE(otherProduct->Plug());
    // One of ours, last, shows that notices do arrive.
    auto ours = Publish({kVendor, 0x0D02, L"3&03&0&0000"});
    ASSERT_TRUE(changes.WaitFor(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(changes.Seen(), std::vector<int32_t>{1});
    monitor.Stop();
}

// Stop must end the thread whatever it is doing, also before its window exists.
TEST(DeviceMonitor, StopEndsTheThreadInEveryState) {
    for (int round = 0; round < 20; ++round) {
        DeviceMonitor monitor(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D04);
        ASSERT_TRUE(monitor.Start());
        if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(round));
        const auto start = Clock::now();
        monitor.Stop();
        EXPECT_LT(Clock::now() - start, 2000ms) << "round " << round;
        monitor.Stop();  // twice is harmless
    }
    DeviceMonitor neverStarted(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D04);
    neverStarted.Stop();
}

// The window class belongs to the first monitor of the process; a second one cannot register
// it, its thread ends at once and it reports nothing, while the first goes on.
TEST(DeviceMonitor, SecondMonitorInTheSameProcessReportsNothing) {
    Changes first;
    Changes second;
    DeviceMonitor one(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D05);
    one.SetCallback(&Changes::Callback, &first);
    ASSERT_TRUE(one.Start());
    LetTheMonitorSettle();
    DeviceMonitor two(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D05);
    two.SetCallback(&Changes::Callback, &second);
    EXPECT_TRUE(two.Start());
    LetTheMonitorSettle();

    auto device = Publish({kVendor, 0x0D05, L"3&05&0&0000"});
    ASSERT_TRUE(first.WaitFor(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(second.Seen().empty());
    const auto start = Clock::now();
    two.Stop();  // its thread has already ended
    EXPECT_LT(Clock::now() - start, 500ms);
    one.Stop();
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
    DeviceMonitor monitor(Module(), UsbDevice::HidInterfaceClass(), kVendor, 0x0D06);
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

}  // namespace
