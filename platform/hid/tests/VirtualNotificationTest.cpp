// Arrival and removal of virtual devices reach windows registered through the virtual table.
// Vendor ID 0xA3A0 belongs to this test program (see VirtualHidApiTest.cpp).
#include "platform/hid/HidApi.h"
#include "platform/hid/VirtualHidDirectory.h"
#include "platform/hid/VirtualHidPort.h"
#include "platform/hid/testing/HidHost.h"
#include "platform/hid/testing/NoticeWindow.h"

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
using testing::Notice;
using testing::NoticeWindow;

// Leaves the instance at its default, so the product ID alone keeps the tests' devices apart; each
// test uses its own. Returns null if the publication is refused, which the callers check.
std::unique_ptr<VirtualHidPort> Publish(uint16_t productId) {
    VirtualDeviceDescription description;
    description.vendorId = 0xA3A0;
    description.productId = productId;
    std::wstring why;
    return VirtualHidPort::Publish(description, nullptr, &why);
}

TEST(VirtualNotificationTest, PlugAndUnplugReachARegisteredWindowWithThePath) {
    // Registered before the device is published, since the first arrival would otherwise go
    // unseen.
    NoticeWindow window;
    ASSERT_TRUE(window.Registered());
    auto port = Publish(0x1001);
    ASSERT_TRUE(port);
    port->Unplug();
    ASSERT_TRUE(port->Plug());
    port.reset();

    // Four notices are due: publishing and plugging in again each give an arrival, while
    // unplugging and destroying the plugged-in port each give a removal.
    const std::vector<Notice> notices = window.WaitFor(L"vid_a3a0&pid_1001", 4);
    ASSERT_EQ(notices.size(), 4u);
    const WPARAM expected[] = {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL,
                               DBT_DEVICEREMOVECOMPLETE};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].event, expected[i]) << i;
        EXPECT_EQ(notices[i].deviceType, static_cast<DWORD>(DBT_DEVTYP_DEVICEINTERFACE));
        // A listener can match a removal to its arrival by the path, so it must stay the same
        // through every replug.
        EXPECT_EQ(notices[i].path, notices[0].path);
        // The notice comes while the device is still in the device list, removals included.
        EXPECT_TRUE(notices[i].instanceListed) << i;
    }
}

TEST(VirtualNotificationTest, NothingAfterUnregisteringOrForAnotherClass) {
    const GUID otherClass = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    NoticeWindow other(DEVICE_NOTIFY_WINDOW_HANDLE, &otherClass);
    // Names the same foreign class as the window above, but the flag for all interface classes
    // makes the registration ignore it.
    NoticeWindow all(DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES, &otherClass);
    NoticeWindow gone;
    ASSERT_TRUE(other.Registered() && all.Registered() && gone.Registered());
    EXPECT_TRUE(gone.Unregister());

    auto port = Publish(0x1002);
    ASSERT_TRUE(port);
    // Checked first, because its notice proves that the arrival was announced. The two empty
    // results below then mean that the windows were left out, not that nothing was sent; each of
    // them costs its full 200 ms.
    EXPECT_EQ(all.WaitFor(L"pid_1002", 1).size(), 1u);
    EXPECT_TRUE(other.WaitFor(L"pid_1002", 1, 200ms).empty());
    EXPECT_TRUE(gone.WaitFor(L"pid_1002", 1, 200ms).empty());
}

TEST(VirtualNotificationTest, RegistrationRefusesWhatItCannotServe) {
    const HidApi& api = VirtualHidApi();
    NoticeWindow window;
    // A filter for device handles in place of an interface class, a kind of registration the
    // virtual table doesn't offer.
    DEV_BROADCAST_HDR handleFilter{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_HANDLE, 0};
    EXPECT_EQ(api.RegisterDeviceNotificationW(window.Window(), &handleFilter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    EXPECT_EQ(api.RegisterDeviceNotificationW(nullptr, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    // The window and the filter are both usable here, so the refusal comes from the flag that asks
    // for a service handle.
    EXPECT_EQ(api.RegisterDeviceNotificationW(window.Window(), &filter, DEVICE_NOTIFY_SERVICE_HANDLE), nullptr);
    // The address of a local variable stands in for a registration that was never made.
    EXPECT_FALSE(api.UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(&filter)));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(VirtualNotificationTest, AWindowThatWentAwayIsSkipped) {
    // Registered first, so that no later registration tidies the other one away.
    NoticeWindow living;
    ASSERT_TRUE(living.Registered());
    // Destroyed without unregistering, as a crashed process leaves its registrations.
    auto window = std::make_unique<NoticeWindow>(DEVICE_NOTIFY_WINDOW_HANDLE, nullptr, false);
    ASSERT_TRUE(window->Registered());
    // Saved while the object still exists. Afterwards the value only serves for comparison and is
    // not used as a window.
    const HWND gone = window->Window();
    window.reset();

    auto port = Publish(0x1003);
    ASSERT_TRUE(port);
    // The living window gets its notice although a dead one is registered as well, so one lost
    // target doesn't stop the announcement for the rest.
    EXPECT_EQ(living.WaitFor(L"pid_1003", 1).size(), 1u);
    // No notice is ever sent to it again, so none can wait for it.
    VirtualHidDirectory* directory = VirtualHidDirectory::Get();
    ASSERT_NE(directory, nullptr);
    // Looks at the directory's own list of targets, because a window that no longer exists can't
    // report whether something was sent to it.
    for (const VirtualNotificationTarget& target : directory->TargetsFor(kHidInterfaceClass)) {
        EXPECT_NE(target.window, gone);
    }
}

}  // namespace
}  // namespace platform::hid
