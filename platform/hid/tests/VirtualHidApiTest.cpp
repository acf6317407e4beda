// The virtual table against devices published in this process. This program's devices use
// vendor ID 0xA3A0, which no other test program uses, so that tests running side by side on
// the same machine never see each other's devices.
#include "platform/hid/HidApi.h"
#include "platform/hid/VirtualHidPort.h"
#include "platform/hid/testing/HidHost.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform::hid {
namespace {

using platform::win::UniqueFileHandle;
using namespace platform::hid::testing;

constexpr uint16_t kVendor = 0xA3A0;

// Collects the output reports a port receives.
class ReportSink {
public:
    // The returned handler keeps a bare pointer to this sink, so the sink must outlive the port
    // that calls it. Declaring the sink before the port in a test is enough, since locals are
    // destroyed in reverse order.
    VirtualHidPort::OutputReportHandler Handler() {
        return [this](const std::vector<uint8_t>& report) {
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(report);
            arrived_.notify_all();
        };
    }
    // Removes and returns the oldest report, or gives std::nullopt when none arrives in time. The
    // predicate is tested before waiting, so a report that came before the call is returned at
    // once, and a spurious wakeup doesn't end the wait.
    std::optional<std::vector<uint8_t>> Next(int timeoutMs = 2000) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !reports_.empty(); })) {
            return std::nullopt;
        }
        // Copied out before the erase, which would leave a reference to the front element
        // dangling.
        auto report = reports_.front();
        reports_.erase(reports_.begin());
        return report;
    }

private:
    std::mutex mutex_;  // guards reports_
    std::condition_variable arrived_;
    std::vector<std::vector<uint8_t>> reports_;
};

// Publishes a device under this program's vendor ID. A refusal is recorded as a test failure
// together with its reason, and the returned pointer is then null. The device stays published for
// as long as the caller keeps the port.
std::unique_ptr<VirtualHidPort> Publish(uint16_t productId, const std::wstring& instance,
                                        VirtualHidPort::OutputReportHandler handler = nullptr,
                                        VirtualDeviceCaps caps = {}, PathCase pathCase = PathCase::Lower) {
    VirtualDeviceDescription description;
    description.vendorId = kVendor;
    description.productId = productId;
    description.instance = instance;
    description.caps = caps;
    description.pathCase = pathCase;
    std::wstring why;
    auto port = VirtualHidPort::Publish(description, std::move(handler), &why);
    EXPECT_TRUE(port) << std::string(why.begin(), why.end());
    return port;
}

const HidApi& Api() { return VirtualHidApi(); }

TEST(VirtualHidApiTest, EnumeratesPublishedInterfacesInOrderWithLowerCasePaths) {
    auto first = Publish(0x0A01, L"1&AA&0&0000");
    auto second = Publish(0x0A01, L"1&BB&0&0000");
    auto other = Publish(0x0A02, L"1&CC&0&0000");

    // The filter carries both IDs, which leaves out the device with product 0x0A02 and whatever
    // other programs have published. The two matches are expected in the order in which they were
    // published.
    const std::vector<std::wstring> paths = HidInterfacePaths(Api(), L"vid_a3a0&pid_0a01");
    ASSERT_EQ(paths.size(), 2u);
    // The instance was given as "1&AA", so this also shows that the default path case lowers the
    // letters of the instance.
    EXPECT_EQ(paths[0], L"\\\\?\\hid#vid_a3a0&pid_0a01#1&aa&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(paths[1], second->InterfacePath());
    EXPECT_EQ(HidInterfacePaths(Api(), L"vid_a3a0&pid_0a02"), std::vector<std::wstring>{other->InterfacePath()});

    // A device may declare an upper-case path, to catch case-sensitive searches.
    auto upper = Publish(0x0A03, L"1&dd&0&0000", nullptr, {}, PathCase::Upper);
    // The filter is in lower case and the path in upper case, so the helper has to match without
    // regard to case to find it.
    EXPECT_EQ(HidInterfacePaths(Api(), L"vid_a3a0&pid_0a03"),
              std::vector<std::wstring>{L"\\\\?\\HID#VID_A3A0&PID_0A03#1&DD&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}"});

    // Withdrawn devices are gone at once.
    second.reset();
    EXPECT_EQ(HidInterfacePaths(Api(), L"vid_a3a0&pid_0a01"), std::vector<std::wstring>{first->InterfacePath()});
}

TEST(VirtualHidApiTest, SetupCallsCheckSizesAndEndLikeWindows) {
    auto port = Publish(0x0B01, L"2&aa&0&0000");
    GUID hid{};
    Api().HidD_GetHidGuid(&hid);
    HDEVINFO set = Api().SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);

    SP_DEVICE_INTERFACE_DATA data{};
    // A cbSize that is off by one stands for a caller built with another layout, and the call must
    // refuse it before any index is looked at.
    data.cbSize = sizeof data + 1;
    EXPECT_FALSE(Api().SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &data));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

    // Find our device among whatever else is published at the moment.
    data.cbSize = sizeof data;
    DWORD index = 0;
    DWORD required = 0;
    // The loop has no end condition of its own. It leaves through the break once our path turns
    // up, and if the enumeration runs out first, the ASSERT_TRUE ends the test.
    for (;; ++index) {
        ASSERT_TRUE(Api().SetupDiEnumDeviceInterfaces(set, nullptr, &hid, index, &data));
        EXPECT_EQ(data.Flags, static_cast<DWORD>(SPINT_ACTIVE));
        // Called without a buffer to learn the size. The failure with ERROR_INSUFFICIENT_BUFFER is
        // the expected outcome, and required then holds the number of bytes to allocate.
        EXPECT_FALSE(Api().SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<unsigned char> storage(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize is the size of the fixed structure, not of the allocated buffer. The buffer's
        // length is passed separately as required.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        ASSERT_TRUE(Api().SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &info));
        if (detail->DevicePath != port->InterfacePath()) continue;

        // Counted from the offset of DevicePath, because sizeof would add the one-character array
        // and padding. This path has 76 characters, so the size is 4 + (76 + 1) * 2 = 158 bytes,
        // and the call below that offers 157 has to fail.
        EXPECT_EQ(required, offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                (port->InterfacePath().size() + 1) * sizeof(wchar_t));
        // One byte short, or a detail record with the wrong size field, is refused.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        EXPECT_FALSE(Api().SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required - 1, nullptr, nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        detail->cbSize = 6;
        EXPECT_FALSE(Api().SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));

        // The device record that came with it names the instance.
        wchar_t id[256];
        DWORD idChars = 0;
        // Three characters are too few, yet the needed length is still reported, with the
        // terminating null included. This ID has 33 characters, so idChars becomes 34.
        EXPECT_FALSE(Api().SetupDiGetDeviceInstanceIdW(set, &info, id, 3, &idChars));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(idChars, port->InstanceId().size() + 1);
        ASSERT_TRUE(Api().SetupDiGetDeviceInstanceIdW(set, &info, id, 256, nullptr));
        EXPECT_STREQ(id, L"HID\\VID_A3A0&PID_0B01\\2&AA&0&0000");
        break;
    }
    // Past the end, and other interface classes, there is nothing.
    for (DWORD more = index + 1; Api().SetupDiEnumDeviceInterfaces(set, nullptr, &hid, more, &data); ++more) {
    }
    // Read directly after the call that ended the loop, since another API call in between could
    // replace the error code. The loop itself is needed because other programs' devices may follow
    // ours.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    const GUID otherClass = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_FALSE(Api().SetupDiEnumDeviceInterfaces(set, nullptr, &otherClass, 0, &data));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

    EXPECT_TRUE(Api().SetupDiDestroyDeviceInfoList(set));
    // The first call ended the set, so its handle is now unknown: destroying it again and
    // enumerating with it must both fail.
    EXPECT_FALSE(Api().SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(Api().SetupDiEnumDeviceInterfaces(set, nullptr, &hid, 0, &data));
}

TEST(VirtualHidApiTest, UnpluggedDevicesAreListedOnlyWhenAbsentOnesAreAsked) {
    auto port = Publish(0x0C01, L"3&aa&0&0000");
    const std::wstring id = L"HID\\VID_A3A0&PID_0C01\\3&AA&0&0000";
    auto listed = [](const std::vector<std::wstring>& ids, const std::wstring& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // The second argument selects what is listed: true gives only devices that are plugged in,
    // false adds those that are published but unplugged.
    EXPECT_TRUE(listed(HidInstanceIds(Api(), true), id));

    // Unplugging keeps the device published, so it remains visible to a caller who asks for absent
    // devices. Only destroying the port, at the end of this test, removes it from both lists.
    port->Unplug();
    EXPECT_FALSE(listed(HidInstanceIds(Api(), true), id));
    EXPECT_TRUE(listed(HidInstanceIds(Api(), false), id));
    EXPECT_TRUE(HidInterfacePaths(Api(), L"pid_0c01", true).empty());
    EXPECT_EQ(HidInterfacePaths(Api(), L"pid_0c01", false).size(), 1u);

    ASSERT_TRUE(port->Plug());
    EXPECT_TRUE(listed(HidInstanceIds(Api(), true), id));
    port.reset();
    EXPECT_FALSE(listed(HidInstanceIds(Api(), false), id));
}

TEST(VirtualHidApiTest, AttributesAndCapsAreWhatTheDeviceDeclares) {
    VirtualDeviceDescription description;
    description.vendorId = kVendor;
    description.productId = 0x0D01;
    description.attributesProductId = 0x0D99;  // attributes that differ from the path
    description.versionNumber = 0x0203;
    // Report lengths include the byte for the report ID. That is why 33 and 17 here come back as
    // value counts of 32 and 16 below.
    description.caps.inputReportLength = 33;
    description.caps.outputReportLength = 17;
    description.caps.reportId = 5;
    std::wstring why;
    auto port = VirtualHidPort::Publish(description, nullptr, &why);
    ASSERT_TRUE(port);

    // Paths ignore letter case, as Windows paths do.
    DWORD error = 0;
    UniqueFileHandle device = OpenHidDevice(Api(), AsciiUpper(port->InterfacePath()), &error);
    ASSERT_TRUE(device) << error;

    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    ASSERT_TRUE(Api().HidD_GetAttributes(device.get(), &attributes));
    EXPECT_EQ(attributes.VendorID, kVendor);
    EXPECT_EQ(attributes.ProductID, 0x0D99);
    EXPECT_EQ(attributes.VersionNumber, 0x0203);
    // The virtual device accepts a count of 64 and refuses a count of 1, so a caller has to look
    // at the result.
    EXPECT_TRUE(Api().HidD_SetNumInputBuffers(device.get(), 64));
    EXPECT_FALSE(Api().HidD_SetNumInputBuffers(device.get(), 1));

    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(Api().HidD_GetPreparsedData(device.get(), &preparsed));
    HIDP_CAPS caps{};
    ASSERT_EQ(Api().HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.InputReportByteLength, 33);
    EXPECT_EQ(caps.OutputReportByteLength, 17);
    // The description doesn't set a usage page, so this is the default. 0xFF00 lies in the range
    // that the HID usage tables leave to vendors.
    EXPECT_EQ(caps.UsagePage, 0xFF00);
    EXPECT_EQ(caps.NumberInputValueCaps, 1);
    EXPECT_EQ(caps.NumberOutputValueCaps, 1);
    EXPECT_EQ(caps.NumberInputButtonCaps, 0);
    EXPECT_EQ(caps.NumberOutputButtonCaps, 0);

    HIDP_VALUE_CAPS value[2]{};
    // count works both ways: it goes in as the number of elements the array can take and comes
    // back as the number filled in.
    USHORT count = 2;
    ASSERT_EQ(Api().HidP_GetValueCaps(HidP_Output, value, &count, preparsed), HIDP_STATUS_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(value[0].ReportID, 5);
    EXPECT_EQ(value[0].ReportCount, 16);
    // Must be set again, because the call before left it at 1.
    count = 2;
    ASSERT_EQ(Api().HidP_GetValueCaps(HidP_Input, value, &count, preparsed), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(value[0].ReportCount, 32);
    HIDP_BUTTON_CAPS buttons[1]{};
    count = 1;
    EXPECT_NE(Api().HidP_GetButtonCaps(HidP_Input, buttons, &count, preparsed), HIDP_STATUS_SUCCESS);
    // The failed call still writes count, so a caller who looks only at the count sees no buttons
    // either.
    EXPECT_EQ(count, 0);

    EXPECT_TRUE(Api().HidD_FreePreparsedData(preparsed));
    // The freed pointer is passed in again on purpose. Once freed it no longer counts as preparsed
    // data, so a second free and a caps query are both refused with an ordinary failure result.
    EXPECT_FALSE(Api().HidD_FreePreparsedData(preparsed));
    EXPECT_EQ(Api().HidP_GetCaps(preparsed, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA);

    // Handles the table did not open are not devices.
    EXPECT_FALSE(Api().HidD_GetAttributes(INVALID_HANDLE_VALUE, &attributes));
    EXPECT_FALSE(Api().HidD_GetPreparsedData(::GetCurrentProcess(), &preparsed));
}

TEST(VirtualHidApiTest, ShortReportLengthsDeclareNoValueCaps) {
    VirtualDeviceCaps declared;
    declared.outputReportLength = 1;  // a report ID and nothing else
    // With a length of 1, nothing is left after the ID byte: 1 - 1 = 0 payload bytes. The length
    // itself is still reported as declared, but no value caps go with it.
    auto port = Publish(0x0D02, L"4&aa&0&0000", nullptr, declared);
    UniqueFileHandle device = OpenHidDevice(Api(), port->InterfacePath());
    ASSERT_TRUE(device);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(Api().HidD_GetPreparsedData(device.get(), &preparsed));
    HIDP_CAPS caps{};
    ASSERT_EQ(Api().HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.OutputReportByteLength, 1);
    EXPECT_EQ(caps.NumberOutputValueCaps, 0);
    HIDP_VALUE_CAPS value{};
    USHORT count = 1;
    EXPECT_EQ(Api().HidP_GetValueCaps(HidP_Output, &value, &count, preparsed), HIDP_STATUS_USAGE_NOT_FOUND);
    // count went in as 1 and must come back as 0, along with the status that says nothing was
    // found.
    EXPECT_EQ(count, 0);
    Api().HidD_FreePreparsedData(preparsed);
}

TEST(VirtualHidApiTest, OneHostAtATime) {
    auto port = Publish(0x0E01, L"5&aa&0&0000");
    // Stays open during the next two attempts, since this handle is what they collide with.
    UniqueFileHandle first = OpenHidDevice(Api(), port->InterfacePath());
    ASSERT_TRUE(first);

    DWORD error = 0;
    UniqueFileHandle second = OpenHidDevice(Api(), port->InterfacePath(), &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A probe's shared read-only open is refused as well while the device is held.
    UniqueFileHandle probe(Api().CreateFileW(port->InterfacePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(probe);

    // Closed and opened again straight away, as the probe and then the connection do.
    first.reset();
    // The handle closes at the end of each round, so the next open meets a device that was
    // released only a moment ago. Several rounds give a device that is slow to become ready again
    // more chances to show it.
    for (int round = 0; round < 5; ++round) {
        UniqueFileHandle again = OpenHidDevice(Api(), port->InterfacePath(), &error);
        EXPECT_TRUE(again) << "round " << round << " error " << error;
    }

    port->Unplug();
    EXPECT_FALSE(OpenHidDevice(Api(), port->InterfacePath(), &error));
    // An unplugged device gives the same error as one that was never published, and not the
    // sharing violation of a device in use.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(OpenHidDevice(Api(), L"\\\\?\\hid#vid_a3a0&pid_0e99#x#{4d1e55b2-f16f-11cf-88cb-001111000030}", &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(VirtualHidApiTest, ReportsCrossThePipeByteForByte) {
    // Declared before the port, so that it is destroyed after it and the handler never refers to a
    // dead sink.
    ReportSink sink;
    VirtualDeviceCaps declared;
    declared.inputReportLength = 65;
    declared.outputReportLength = 65;
    declared.reportId = 7;
    auto port = Publish(0x0F01, L"6&aa&0&0000", sink.Handler(), declared);
    UniqueFileHandle device = OpenHidDevice(Api(), port->InterfacePath());
    ASSERT_TRUE(device);

    // Host to device: one output report, whole.
    const std::string request = "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>";
    // The frame is the ID 7, the 57 characters of the request and 7 zeros, which makes 1 + 57 + 7
    // = 65 bytes.
    const std::vector<uint8_t> output = Frame(7, request, 65);
    ASSERT_TRUE(WriteReport(device.get(), output));
    auto received = sink.Next();
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, output);

    // Device to host: ID, payload, zeros, exactly the declared length; two reports stay two.
    ASSERT_TRUE(port->WaitForHost(true, std::chrono::seconds(20)));
    const std::string payload = "<MX><MType>2</MType>";
    ASSERT_EQ(port->SendInputReport(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()),
              VirtualHidPort::SendResult::Sent);
    // 64 characters and the ID fill the 65 bytes exactly, so this report has no zeros at its end.
    // It is sent before the first one is read, which would expose a transport that runs reports
    // together.
    const std::string full(64, 'z');
    ASSERT_EQ(port->SendInputReport(reinterpret_cast<const uint8_t*>(full.data()), full.size()),
              VirtualHidPort::SendResult::Sent);
    auto input = ReadReport(device.get(), 65, 2000);
    ASSERT_TRUE(input);
    EXPECT_EQ(*input, Frame(7, payload, 65));
    input = ReadReport(device.get(), 65, 2000);
    ASSERT_TRUE(input);
    EXPECT_EQ(*input, Frame(7, full, 65));

    // Too long for one report: refused, nothing sent.
    const std::string tooLong(65, 'x');
    // 65 characters and the ID would need 66 bytes, one more than the declared length.
    EXPECT_EQ(port->SendInputReport(reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()),
              VirtualHidPort::SendResult::Failed);

    // An idle read times out, is cancelled, and the device keeps working.
    DWORD error = 0;
    EXPECT_FALSE(ReadReport(device.get(), 65, 50, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    // Sent after the cancelled read, so the report must reach the next read and not get lost with
    // the old one.
    ASSERT_EQ(port->SendInputReport(reinterpret_cast<const uint8_t*>("ok"), 2), VirtualHidPort::SendResult::Sent);
    input = ReadReport(device.get(), 65, 2000);
    ASSERT_TRUE(input);
    EXPECT_EQ(Payload(*input), "ok");
}

TEST(VirtualHidApiTest, InputNeedsAHostAndAPluggedDevice) {
    auto port = Publish(0x0F02, L"7&aa&0&0000");
    const uint8_t byte = 'x';
    // Nobody has opened the device yet. This result is kept apart from Unplugged, which the same
    // call gives further down.
    EXPECT_EQ(port->SendInputReport(&byte, 1), VirtualHidPort::SendResult::NotOpen);

    UniqueFileHandle device = OpenHidDevice(Api(), port->InterfacePath());
    ASSERT_TRUE(device);
    ASSERT_TRUE(port->WaitForHost(true, std::chrono::seconds(20)));

    // Unplugging ends the host's handle: its I/O fails from then on.
    port->Unplug();
    // The host's handle is still open at this point, yet the answer is Unplugged: the missing plug
    // counts before the question of a host.
    EXPECT_EQ(port->SendInputReport(&byte, 1), VirtualHidPort::SendResult::Unplugged);
    DWORD error = 0;
    EXPECT_FALSE(ReadReport(device.get(), 65, 500, &error));
    // ERROR_OPERATION_ABORTED is what a read cancelled after its timeout reports, so any other
    // error shows that the read ended by itself.
    EXPECT_NE(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED)) << "the read should fail, not time out";
    EXPECT_FALSE(WriteReport(device.get(), Frame(2, "x", 65), 500));

    // Host closes after the replug; the device notices and waits for the next host.
    ASSERT_TRUE(port->Plug());
    // The new handle is opened before the assignment closes the old one. A handle left over from
    // before the unplugging must therefore not count as a host that blocks the device.
    device = OpenHidDevice(Api(), port->InterfacePath());
    ASSERT_TRUE(device);
    EXPECT_TRUE(port->WaitForHost(true, std::chrono::seconds(20)));
    device.reset();
    // With false, the call waits for the host to be gone, which the port finds out after the
    // handle is closed.
    EXPECT_TRUE(port->WaitForHost(false, std::chrono::seconds(20)));
}

// One description is changed step by step, and each refusal must come from the latest change. A
// value that caused a refusal is therefore replaced by a usable one before the next is tried.
TEST(VirtualHidApiTest, PublicationRefusesWhatCannotWork) {
    VirtualDeviceDescription description;
    description.vendorId = kVendor;
    description.productId = 0x0F03;
    description.instance = L"8&aa&0&0000";
    std::wstring why;
    auto port = VirtualHidPort::Publish(description, nullptr, &why);
    ASSERT_TRUE(port);
    // Same path again, in other letters: taken.
    description.pathCase = PathCase::Upper;
    EXPECT_FALSE(VirtualHidPort::Publish(description, nullptr, &why));
    // The reason is checked as well, because a refusal on other grounds would also return null.
    EXPECT_NE(why.find(L"already published"), std::wstring::npos);

    description.instance = L"bad#instance";
    EXPECT_FALSE(VirtualHidPort::Publish(description, nullptr, &why));
    description.instance = std::wstring(500, L'a');
    EXPECT_FALSE(VirtualHidPort::Publish(description, nullptr, &why));
    // A fresh, valid instance, so that only the report length of 5000 can be the cause of the next
    // refusal.
    description.instance = L"8&bb&0&0000";
    description.caps.inputReportLength = 5000;
    EXPECT_FALSE(VirtualHidPort::Publish(description, nullptr, &why));

    // A path past MAX_PATH is possible, for tests of callers that must refuse it.
    description.caps = {};
    description.instance = std::wstring(260, L'l');
    auto longPath = VirtualHidPort::Publish(description, nullptr, &why);
    ASSERT_TRUE(longPath);
    // The fixed parts of the path take 65 characters, so with the 260 of the instance it comes to
    // 325. The 500 characters tried above were too many, so the limit lies between the two.
    EXPECT_GT(longPath->InterfacePath().size(), 260u);
}

}  // namespace
}  // namespace platform::hid
