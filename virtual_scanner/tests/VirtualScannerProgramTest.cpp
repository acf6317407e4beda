// MorvantixVirtualScanner.exe driven as a child process through its standard input and output,
// met by this process through the virtual HID table. This program's devices use vendor ID
// 0xA3A2, which no other test program uses.
#include "virtual_scanner/VirtualScannerProcess.h"

#include "platform/hid/HidApi.h"
#include "platform/hid/testing/HidHost.h"
#include "platform/hid/testing/NoticeWindow.h"
#include "protocol/MXMessage.h"

#include <gtest/gtest.h>

namespace virtual_scanner {
namespace {

using namespace platform::hid::testing;
using platform::hid::VirtualHidApi;
using platform::win::UniqueFileHandle;

// A failed start is reported here with its reason, but the null pointer is still returned, because
// gtest's fatal assertions cannot be used in a function that returns a value. Callers therefore
// check the result with ASSERT_TRUE before using it.
std::unique_ptr<VirtualScannerProcess> StartProgram(std::vector<std::wstring> options) {
    std::string why;
    auto program = VirtualScannerProcess::Start(options, &why);
    EXPECT_TRUE(program) << why;
    return program;
}

// Reads reports until their payloads hold a whole message.
std::string ReadMessage(HANDLE device) {
    std::string received;
    // A 65-byte report carries at most 64 bytes after its ID, so 20 reports bound a message at
    // 1280 bytes. The 2000 ms wait is per report, and the first report that stays out ends the
    // loop.
    for (int reports = 0; reports < 20; ++reports) {
        auto report = ReadReport(device, 65, 2000);
        if (!report) break;
        received += Payload(*report);
        Communication::OPOS::MXMessage message;
        // Parse gives 0 until the message is whole. The complete buffer is returned rather than
        // the parsed part, so bytes trailing the message make a test's exact comparison fail.
        if (message.Parse(received) > 0) return received;
    }
    // An incomplete message is returned as far as it came, so that a failed comparison shows what
    // did arrive.
    return received;
}

// The request goes out as one report with ID 2, so it must fit in 64 bytes; the longest one used
// here, of MType 6, has 57. The text returned for a failed write matches no expected answer.
std::string Exchange(HANDLE device, const std::string& request) {
    if (!WriteReport(device, Frame(2, request, 65))) return "write failed";
    return ReadMessage(device);
}

TEST(VirtualScannerProgramTest, ScriptedEndToEnd) {
    auto program = StartProgram({L"--vid", L"A3A2", L"--pid", L"0001", L"--model", L"Bench Model", L"--version",
                                 L"V 7"});
    ASSERT_TRUE(program);

    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0001");
    ASSERT_EQ(paths.size(), 1u);
    UniqueFileHandle device = OpenHidDevice(VirtualHidApi(), paths[0]);
    ASSERT_TRUE(device);

    EXPECT_EQ(Exchange(device.get(), "<MX><MType>0</MType></MX>"),
              "<MX><MType>0</MType><Err>0</Err><MVer>V 7</MVer></MX>");
    // The answer is 69 bytes long, so it takes two reports and ReadMessage has to join them.
    EXPECT_EQ(Exchange(device.get(), "<MX><MType>3</MType><PropId>01</PropId></MX>"),
              "<MX><MType>3</MType><Err>0</Err><PropSet>01Bench Model</PropSet></MX>");
    // count takes a message type: one MType 0 request has come in so far.
    EXPECT_EQ(program->Command("count 0"), "ok 1");
    EXPECT_EQ(program->Command("scan 001abc"), "error: scanning is off");

    EXPECT_EQ(Exchange(device.get(), "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>"),
              "<MX><MType>6</MType><Err>0</Err></MX>");
    EXPECT_EQ(program->Command("scan 001 label with blanks"), "ok");
    // DLen counts the 21 characters of the label, blanks included.
    EXPECT_EQ(ReadMessage(device.get()), "<MX><MType>2</MType><DLen>21</DLen><DMain>001 label with blanks</DMain></MX>");

    // The first two characters of PropSet name the property and the rest is its value: 8117 sets
    // property 81 to 17.
    EXPECT_EQ(Exchange(device.get(), "<MX><MType>4</MType><PropSet>8117</PropSet></MX>"),
              "<MX><MType>4</MType><Err>0</Err></MX>");
    EXPECT_EQ(program->Command("get 81"), "ok 17");
    // rfind from position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(program->Command("help").rfind("ok commands:", 0), 0u);
    EXPECT_EQ(program->Command("hop"), "error: unknown command hop (help lists them)");

    device.reset();
    EXPECT_EQ(program->Command("quit"), "ok");
    EXPECT_EQ(program->WaitForExit(10000), std::optional<DWORD>(0));
    EXPECT_TRUE(HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0001", false).empty());
}

TEST(VirtualScannerProgramTest, UnplugAndPlugNotifyWindowsInOtherProcesses) {
    // The window must be registered before the program starts, or the arrival that comes with the
    // start is missed. Start, unplug, plug and end of input then give one notice apiece, the four
    // expected below.
    NoticeWindow window;
    ASSERT_TRUE(window.Registered());
    auto program = StartProgram({L"--vid", L"A3A2", L"--pid", L"0002"});
    ASSERT_TRUE(program);
    EXPECT_EQ(program->Command("unplug"), "ok");
    EXPECT_TRUE(HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0002").empty());
    EXPECT_EQ(program->Command("plug"), "ok");
    EXPECT_EQ(HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0002").size(), 1u);
    // The end of input removes the device as quit does.
    program->CloseInput();
    EXPECT_EQ(program->WaitForExit(10000), std::optional<DWORD>(0));

    const std::vector<Notice> notices = window.WaitFor(L"vid_a3a2&pid_0002", 4);
    // Fatal, because the lines below index four entries.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(notices[1].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_EQ(notices[2].event, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    EXPECT_EQ(notices[3].event, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
    for (const Notice& notice : notices) {
        EXPECT_EQ(notice.path.rfind(L"\\\\?\\hid#vid_a3a2&pid_0002#", 0), 0u);
        EXPECT_TRUE(notice.instanceListed);
    }
}

// Holds every thread of a process still while it lives, so that the process cannot answer.
class FrozenProcess {
public:
    explicit FrozenProcess(DWORD id) : process_(::OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, id)) {
        // If the process could not be opened, nothing is suspended and frozen_ stays false; the
        // test asks Frozen() before it relies on the silence.
        frozen_ = process_ && Call("NtSuspendProcess");
    }
    // Resumes only what was suspended. process_ is destroyed after this body has run, so its
    // handle is still open here.
    ~FrozenProcess() {
        if (frozen_) Call("NtResumeProcess");
    }
    bool Frozen() const { return frozen_; }

private:
    // The functions are looked up by name in ntdll, which is loaded in every Windows process. They
    // return an NTSTATUS, whose negative values are errors; a name that is not found counts as
    // failure too.
    bool Call(const char* name) {
        using Function = LONG(NTAPI*)(HANDLE);
        auto function = reinterpret_cast<Function>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), name));
        return function && function(process_.get()) >= 0;
    }

    platform::win::UniqueKernelHandle process_;
    bool frozen_ = false;
};

// A command not answered in time still has its answer on the way: the commands after it fail
// instead of reading that answer as theirs.
TEST(VirtualScannerProgramTest, AnUnansweredCommandFailsTheOnesAfterIt) {
    auto program = StartProgram({L"--vid", L"A3A2", L"--pid", L"0009"});
    ASSERT_TRUE(program);
    {
        // The inner scope sets the length of the freeze: the destructor resumes the program at the
        // closing brace, or when the assertion below returns early, in both cases before program
        // is destroyed.
        FrozenProcess frozen(program->ProcessId());
        ASSERT_TRUE(frozen.Frozen());
        EXPECT_EQ(program->Command("count 0", 200), "");
    }
    EXPECT_EQ(program->Command("get 81"), "");
    const std::optional<std::string> late = program->NextLine(10000);
    ASSERT_TRUE(late);  // the first command's answer, which the second would have taken
    EXPECT_EQ(late->rfind("ok", 0), 0u);
}

TEST(VirtualScannerProgramTest, ACrashedScannerLeavesNoDeviceBehind) {
    auto program = StartProgram({L"--vid", L"A3A2", L"--pid", L"0003"});
    ASSERT_TRUE(program);
    // The path is taken while the scanner lives, because the open after the kill needs it.
    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0003");
    ASSERT_EQ(paths.size(), 1u);
    program->Kill();
    EXPECT_TRUE(HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_0003", false).empty());
    DWORD error = 0;
    EXPECT_FALSE(OpenHidDevice(VirtualHidApi(), paths[0], &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(VirtualScannerProgramTest, DeviceOptionsShapeWhatDiscoverySees) {
    auto program = StartProgram({L"--vid", L"A3A2", L"--pid", L"00C4", L"--path-case", L"upper", L"--instance",
                                 L"9&abc&0&0001", L"--attributes-pid", L"00C5", L"--input-report-length", L"33",
                                 L"--report-id", L"0"});
    ASSERT_TRUE(program);
    // The search text is in lower case and the path in upper case: the lookup ignores case.
    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a2&pid_00c4");
    ASSERT_EQ(paths.size(), 1u);
    // The upper-case option covers the whole path, so the instance given as 9&abc&0&0001 and the
    // interface class GUID come out in capitals as well.
    EXPECT_EQ(paths[0], L"\\\\?\\HID#VID_A3A2&PID_00C4#9&ABC&0&0001#{4D1E55B2-F16F-11CF-88CB-001111000030}");
    UniqueFileHandle device = OpenHidDevice(VirtualHidApi(), paths[0]);
    ASSERT_TRUE(device);
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    ASSERT_TRUE(VirtualHidApi().HidD_GetAttributes(device.get(), &attributes));
    // The attributes report their own product ID, 00C5, while the path keeps 00C4.
    EXPECT_EQ(attributes.ProductID, 0x00C5);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(VirtualHidApi().HidD_GetPreparsedData(device.get(), &preparsed));
    HIDP_CAPS caps{};
    // These checks are not fatal, so the preparsed data is freed below whatever they find.
    EXPECT_EQ(VirtualHidApi().HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.InputReportByteLength, 33);
    VirtualHidApi().HidD_FreePreparsedData(preparsed);
    EXPECT_EQ(program->Command("raw 4142"), "ok");
    auto report = ReadReport(device.get(), 33, 2000);
    ASSERT_TRUE(report);
    // raw takes hexadecimal bytes: 4142 is AB. The report is ID 0, these two bytes and 30 zeros,
    // 33 bytes in all.
    EXPECT_EQ(*report, Frame(0, "AB", 33));
}

TEST(VirtualScannerProgramTest, BadOptionsEndTheProgramWithoutReady) {
    std::string why;
    EXPECT_FALSE(VirtualScannerProcess::Start({L"--vid", L"xyz"}, &why));
    EXPECT_NE(why.find("did not get ready"), std::string::npos) << why;
    // Two scanners cannot share one device path.
    auto first = StartProgram({L"--vid", L"A3A2", L"--pid", L"0005", L"--instance", L"1&same"});
    ASSERT_TRUE(first);
    EXPECT_FALSE(VirtualScannerProcess::Start({L"--vid", L"A3A2", L"--pid", L"0005", L"--instance", L"1&same"}, &why));
}

}  // namespace
}  // namespace virtual_scanner

namespace virtual_scanner {
namespace {

// A file given to --replay that cannot be replayed: what the program says (standard output and
// error together) and its exit code.
struct Refusal {
    std::string said;
    std::optional<DWORD> exitCode;
};

Refusal ReplayOf(const std::string& content, std::vector<std::wstring> more = {}) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process ID keeps test programs running side by side off each other's file. Calls within
    // one process share the name, so they must not overlap.
    const std::wstring path = std::wstring(temp) + L"morvantix-replay-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
    {
        // Opened without sharing, so the handle has to be closed by the end of this block before
        // the program can read the file. CREATE_ALWAYS empties a file left from before.
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    }
    std::vector<std::wstring> arguments = {L"--replay", path};
    arguments.insert(arguments.end(), more.begin(), more.end());
    std::string why;
    // Launch is used instead of Start, which treats a program that does not get ready as a failed
    // start; here the refusal itself is wanted.
    auto program = VirtualScannerProcess::Launch(VirtualScannerProcess::DefaultProgramPath(), arguments, &why, true);
    Refusal refusal;
    if (!program) {
        ADD_FAILURE() << why;
        return refusal;
    }
    // Reads until no further line comes, and only then waits for the exit, so the program is not
    // held up by output nobody takes.
    for (auto line = program->NextLine(20000); line; line = program->NextLine(20000)) refusal.said += *line + "\n";
    refusal.exitCode = program->WaitForExit(20000);
    ::DeleteFileW(path.c_str());
    return refusal;
}

TEST(VirtualScannerProgramTest, AFileThatCannotBeReplayedIsRefusedNamingItsLine) {
    const std::string open = "2026-12-16 10:00:00.000 [7] INFO  wire: p7 c1 open vid A3A2 pid 0009 in 65 id 2 out 65 id 2 "
                             "labels masked path \\\\?\\hid#vid_a3a2&pid_0009#1#{4d1e55b2-f16f-11cf-88cb-001111000030}\r\n";
    const struct {
        const char* name;
        std::string content;
        std::vector<std::wstring> more;
        const char* said;
    } cases[] = {
        {"foreign", "PK\x03\x04 not a log at all\r\n", {}, " line 1: not a line of the diagnostics log"},
        {"damaged", open + "2026-12-16 10:00:00.010 [7] INFO  claim: claimed\r\n2026-12-16 10:00:00.020 [7] INFO  wire: p7 c1 in 02XY\r\n",
         {}, " line 3: wire line: a report whose bytes are not hexadecimal"},
        {"no wire lines", "2026-12-16 10:00:00.000 [7] INFO  log: log started, level 3\r\n", {},
         "holds no wire lines (1 lines read); record with LogLevel 2 or more and LogWire 1 or 2"},
        {"no such device", open, {L"--device", L"SN-NONE"}, "no device SN-NONE in the file"},
        {"a bad speed", open, {L"--speed", L"0"}, "--speed needs a factor"},
    };
    for (const auto& c : cases) {
        const Refusal refusal = ReplayOf(c.content, c.more);
        EXPECT_EQ(refusal.exitCode, std::optional<DWORD>(2)) << c.name;
        EXPECT_NE(refusal.said.find(c.said), std::string::npos) << c.name << ": " << refusal.said;
        // This looks for the letters anywhere in the output, so a refusal worded with "already"
        // would fail here as well.
        EXPECT_EQ(refusal.said.find("ready"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace virtual_scanner
