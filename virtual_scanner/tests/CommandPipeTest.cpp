// Commands to a running MorvantixVirtualScanner.exe from other programs (--instance NAME --send):
// answered by the scanner's own interpreter, the label of a scan printed, the exit codes, and
// what the pipe refuses. This program's devices use vendor ID 0xA3A4.
#include "platform/hid/HidApi.h"
#include "platform/hid/testing/HidHost.h"
#include "virtual_scanner/CommandPipe.h"
#include "platform/text/TextConversion.h"
#include "platform/win/PrivateSecurity.h"
#include "virtual_scanner/VirtualScannerProcess.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

namespace virtual_scanner {
namespace {

using namespace platform::hid::testing;
using platform::hid::VirtualHidApi;

// What one run of the program with --send left behind. The exit code stays empty if the program
// could not be started, so comparing it with any expected code fails.
struct Sent {
    std::optional<DWORD> exitCode;
    std::vector<std::string> lines;
};

Sent RunSend(const std::vector<std::wstring>& arguments) {
    std::string why;
    auto program = VirtualScannerProcess::Launch(VirtualScannerProcess::DefaultProgramPath(), arguments, &why);
    // EXPECT and not ASSERT, because the fatal assertions of GoogleTest return without a value and
    // do not compile in a function that returns one. The early return below does their work.
    EXPECT_TRUE(program) << why;
    Sent sent;
    if (!program) return sent;
    while (auto line = program->NextLine(20000)) sent.lines.push_back(*line);
    // The exit code is asked for only after NextLine has run dry, so the lines are complete by
    // then.
    sent.exitCode = program->WaitForExit(20000);
    return sent;
}

TEST(CommandPipeTest, AnotherProgramScansThroughTheRunningScannerOfAnInstance) {
    std::string why;
    auto scanner = VirtualScannerProcess::Start({L"--vid", L"A3A4", L"--instance", L"pipe-test"}, &why);
    ASSERT_TRUE(scanner) << why;
    // The pattern leaves the product ID open and so matches any device of this vendor ID. The
    // count of 1 holds only while no other scanner with this ID is running.
    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a4&pid_");
    ASSERT_EQ(paths.size(), 1u);
    platform::win::UniqueFileHandle device = OpenHidDevice(VirtualHidApi(), paths[0]);
    ASSERT_TRUE(device);

    // Scanning is off: the interpreter's error answer, exit code 1.
    const Sent off = RunSend({L"--instance", L"pipe-test", L"--send", L"scan 1044006381146221"});
    EXPECT_EQ(off.exitCode, std::optional<DWORD>(1));
    // The error answer shows in the exit code alone; the lines collected here hold just what a
    // successful command prints.
    EXPECT_TRUE(off.lines.empty());

    // The request goes out under report ID 2 in a report of 65 bytes, ID included. Exec 0 with
    // Param1 1 switches scanning on.
    ASSERT_TRUE(WriteReport(device.get(), Frame(2, "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>", 65)));
    // The answer must be read here. Left in the queue, it would be the first report the loop below
    // reads, and its </MX> would end that loop before the data message came.
    ASSERT_TRUE(ReadReport(device.get(), 65, 5000));  // the answer: scanning is on
    const Sent on = RunSend({L"--instance", L"pipe-test", L"--send", L"scan 1044006381146221"});
    EXPECT_EQ(on.exitCode, std::optional<DWORD>(0));
    // The device gets 1044006381146221 whole, while the sender prints it without the leading 104.
    EXPECT_EQ(on.lines, std::vector<std::string>{"4006381146221"}) << "the label, without its symbology code";
    std::string received;  // the data message, over as many reports as it takes
    // The bound of 10 reports makes a message without its end tag fail the test instead of reading
    // on.
    for (int reports = 0; reports < 10 && received.find("</MX>") == std::string::npos; ++reports) {
        auto report = ReadReport(device.get(), 65, 5000);
        ASSERT_TRUE(report);
        received += Payload(*report);
    }
    EXPECT_NE(received.find("<DMain>1044006381146221</DMain>"), std::string::npos) << received;

    // Counts the requests of MType 6: the one written above. Scans sent through the pipe are not
    // requests of the host and do not add to it.
    EXPECT_EQ(SendCommand("pipe-test", "count 6", 10000).answer, "ok 1");
    EXPECT_EQ(SendCommand("pipe-test", "quit", 10000).answer,
              "error: quit is taken only from the scanner's standard input");
    // One byte over the limit: 1025 where 1024 are allowed. The refusal comes back as an ordinary
    // answer.
    EXPECT_EQ(SendCommand("pipe-test", std::string(kMaxCommandBytes + 1, 'x'), 10000).answer,
              "error: a command takes at most 1024 bytes");
    EXPECT_EQ(scanner->Command("count 6"), "ok 1") << "standard input still drives it";
}

// The access list of the pipe behind handle, as SDDL.
std::string AccessList(HANDLE handle) {
    // GetSecurityInfo allocates the descriptor and the conversion allocates the string; both
    // belong to the caller and are released with LocalFree. The handle needs READ_CONTROL access
    // for this query.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS) {
        // This text equals no access list, so a failed query fails the comparison in the test.
        return "<none>";
    }
    LPWSTR sddl = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &sddl, nullptr);
    // The text is copied before the buffer it came from is freed. LocalFree accepts the null
    // pointer left by a failed conversion.
    const std::string text = sddl ? platform::text::NarrowAscii(std::wstring(sddl)) : "<none>";
    ::LocalFree(sddl);
    ::LocalFree(descriptor);
    return text;
}

// split 1000 60000 makes a scan take about 16 hours: its command is answered after its bound,
// and quit still ends the program while one from standard input waits.
TEST(CommandPipeTest, ACommandThatWaitsOnTheScannerIsAnsweredAfterItsBoundAndQuitEndsTheProgram) {
    std::string why;
    auto scanner = VirtualScannerProcess::Start({L"--vid", L"A3A4", L"--pid", L"0002", L"--instance", L"bound-test"}, &why);
    ASSERT_TRUE(scanner) << why;
    // A product ID and an instance name of its own keep this test's device and pipe apart from
    // those of the other tests.
    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a4&pid_0002");
    ASSERT_EQ(paths.size(), 1u);
    platform::win::UniqueFileHandle device = OpenHidDevice(VirtualHidApi(), paths[0]);
    ASSERT_TRUE(device);
    ASSERT_TRUE(WriteReport(device.get(), Frame(2, "<MX><MType>6</MType><Exec>0</Exec><Param1>1</Param1></MX>", 65)));
    ASSERT_TRUE(ReadReport(device.get(), 65, 5000));  // scanning is on

    // The pause of 60000 between two reports is by itself longer than the 5000 ms a command may
    // take, so the next scan is certain to run into its bound.
    EXPECT_EQ(SendCommand("bound-test", "split 1000 60000", 10000).answer, "ok");
    // The sender waits 20000, well beyond the scanner's 5000 ms, so what arrives is the scanner's
    // own answer and not a timeout of the sender.
    EXPECT_EQ(SendCommand("bound-test", "scan 1044006381146221", 20000).answer,
              "error: the message did not go out within 5000 ms; the rest of it is withdrawn");
    EXPECT_EQ(scanner->Command("count 6"), "ok 1") << "standard input is not held up";

    // Send does not wait for an answer as Command does. That is what lets quit be written while
    // the scan before it is still under way.
    ASSERT_TRUE(scanner->Send("scan 1044006381146221"));
    ASSERT_TRUE(scanner->Send("quit"));
    const std::optional<std::string> scanned = scanner->NextLine(20000);
    ASSERT_TRUE(scanned);
    // rfind from position 0 tests the beginning only, so the reason given for the failed scan is
    // left open.
    EXPECT_EQ(scanned->rfind("error: ", 0), 0u) << *scanned;
    // Answers come in the order of the commands: first the scan's error, then the ok of quit. The
    // exit code is 0 even though the scan failed.
    EXPECT_EQ(scanner->NextLine(20000), std::optional<std::string>("ok"));
    EXPECT_EQ(scanner->WaitForExit(20000), std::optional<DWORD>(0));
}

TEST(CommandPipeTest, TheCommandPipeAndTheDevicesPipeAdmitOnlyThisAccountAndTheAdministrators) {
    std::string why;
    auto scanner = VirtualScannerProcess::Start({L"--vid", L"A3A4", L"--pid", L"0003", L"--instance", L"acl-test"}, &why);
    ASSERT_TRUE(scanner) << why;
    DWORD error = 0;
    const std::optional<std::wstring> user = platform::win::PrivateSecurity::ThisUserSid(&error);
    ASSERT_TRUE(user) << error;
    // In SDDL, D:P is an access list protected from inherited entries, A allows, FA is full file
    // access and BA the built-in administrators. The texts are compared whole, so an extra entry
    // or another order fails as well.
    const std::string expected = "D:P(A;;FA;;;" + platform::text::NarrowAscii(*user) + ")(A;;FA;;;BA)";

    // READ_CONTROL is enough to read the access list, and no command is sent over this handle.
    platform::win::UniqueFileHandle commands(
        ::CreateFileW(CommandPipeName("acl-test").c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(commands) << ::GetLastError();
    EXPECT_EQ(AccessList(commands.get()), expected);
    const std::vector<std::wstring> paths = HidInterfacePaths(VirtualHidApi(), L"vid_a3a4&pid_0003");
    ASSERT_EQ(paths.size(), 1u);
    platform::win::UniqueFileHandle device = OpenHidDevice(VirtualHidApi(), paths[0]);
    ASSERT_TRUE(device);
    EXPECT_EQ(AccessList(device.get()), expected);
}

TEST(CommandPipeTest, APipeNameTakenFirstStopsTheScannerBeforeItPublishesItsDevice) {
    // The pipe made here allows a single instance and stays open until the test ends, so the
    // scanner cannot create one of the same name.
    const std::wstring name = CommandPipeName("taken-test");
    platform::win::UniqueFileHandle squatter(
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE(squatter) << ::GetLastError();

    std::string why;
    // Launch is used and not Start, since this program is expected to give up and exit. The last
    // argument is set here, unlike in RunSend, and the error text is read as a line.
    auto program = VirtualScannerProcess::Launch(VirtualScannerProcess::DefaultProgramPath(),
                                                 {L"--vid", L"A3A4", L"--pid", L"0004", L"--instance", L"taken-test"},
                                                 &why, true);
    ASSERT_TRUE(program) << why;
    std::vector<std::string> lines;
    while (auto line = program->NextLine(20000)) lines.push_back(*line);
    EXPECT_EQ(program->WaitForExit(20000), std::optional<DWORD>(1));
    // The whole output is compared, so the error must be the one line printed.
    EXPECT_EQ(lines, std::vector<std::string>{"error: the command pipe \\\\.\\pipe\\MorvantixVirtualScanner-taken-test is "
                                              "taken: a virtual scanner of instance taken-test already runs, or another "
                                              "program made a pipe of that name"});
    EXPECT_TRUE(HidInterfacePaths(VirtualHidApi(), L"vid_a3a4&pid_0004").empty());
}

TEST(CommandPipeTest, NoScannerOfThatInstanceIsExitCode2) {
    // Exit code 2 means that no scanner took the command, in contrast to 1, where a scanner
    // answered with an error. A command line without --instance also ends in 2.
    EXPECT_EQ(RunSend({L"--instance", L"nobody-runs-this", L"--send", L"plug"}).exitCode, std::optional<DWORD>(2));
    EXPECT_EQ(SendCommand("nobody-runs-this", "plug", 10000).outcome, SendResult::Outcome::NoScanner);
    EXPECT_EQ(RunSend({L"--send", L"plug"}).exitCode, std::optional<DWORD>(2)) << "--send needs --instance";
}

}  // namespace
}  // namespace virtual_scanner
