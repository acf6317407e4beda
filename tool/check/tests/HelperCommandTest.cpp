// Helper commands as ScanvettaCheck runs them: the deadline and the output's cap hold whatever
// the program does, nothing it started is left running, it inherits its standard handles only and
// writes into a pipe nobody else can open or guess; and which program a command names (never one
// in the current directory, never a batch file).
#include "platform/com/testing/ComTestSupport.h"
#include "platform/text/TextConversion.h"
#include "platform/win/PrivateSecurity.h"
#include "platform/win/UniqueHandle.h"
#include "tool/check/ExternalCommand.h"
#include "tool/check/HelperProgram.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <fstream>

namespace tool::check {
namespace {

using platform::com::testing::WinePath;
using platform::win::UniqueKernelHandle;

const std::wstring kStandIn = WinePath(HELPER_STAND_IN_EXE);
// The messages expected below say "2 s" and have to change together with this value.
constexpr DWORD kTimeoutMs = 2000;

// Processes of the stand-in's image that run now.
size_t StandInsRunning() {
    UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        // A failed snapshot is INVALID_HANDLE_VALUE and not null; it is no handle to close, so the
        // wrapper gives it up.
        snapshot.release();
        ADD_FAILURE() << "no process list (error " << ::GetLastError() << ")";
        return 0;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in first.
    entry.dwSize = sizeof entry;
    size_t count = 0;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, L"check_helper_stand_in.exe") == 0) ++count;
    }
    return count;
}

// Each mode reaches a different limit: "flood" passes the output cap, "silent" runs into the
// deadline, and "leaves-child" ends in time while its child keeps the pipe open.
TEST(HelperCommandTest, AHelperThatMisbehavesFailsAtTheDeadlineOrTheCapAndNothingOfItIsLeft) {
    const struct {
        const wchar_t* mode;
        const wchar_t* why;
    } cases[] = {
        {L"flood", L"wrote more than 64 KiB of output"},
        {L"silent", L"did not end within 2 s"},
        {L"leaves-child", L"ended, but what it started kept its output open for 2 s"},
    };
    ASSERT_EQ(StandInsRunning(), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::Utf8(c.mode));
        const CommandOutcome ran = RunCommand({kStandIn, c.mode}, kTimeoutMs);
        EXPECT_FALSE(ran.ok);
        EXPECT_NE(ran.why.find(c.why), std::wstring::npos) << platform::text::Utf8(ran.why);
        EXPECT_LE(ran.output.size(), kMaxOutputBytes);
        // For "leaves-child" the program that was started has already ended, so this shows that
        // its child was ended as well.
        EXPECT_EQ(StandInsRunning(), 0u) << "a process of the helper is left running";
    }
}

TEST(HelperCommandTest, AWellBehavedHelperGivesItsFirstLine) {
    // The bar, the ampersand and %PATH% would be changed or acted on by a command shell. Getting
    // them back as written shows that the arguments reach the program directly and intact.
    const CommandOutcome ran = RunCommand({kStandIn, L"label", L"110 a|b&c%PATH%"}, kTimeoutMs);
    EXPECT_TRUE(ran.ok) << platform::text::Utf8(ran.why);
    EXPECT_EQ(ran.firstLine, L"110 a|b&c%PATH%");
}

TEST(HelperCommandTest, TheHelperInheritsOnlyItsStandardHandlesAndWritesIntoAPrivatePipe) {
    // The event is made inheritable on purpose: a child started with all inheritable handles would
    // receive it.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueKernelHandle event(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    // An inherited handle has the same value in the child, so passing the number is enough for the
    // child to try it.
    const std::wstring value = std::to_wstring(reinterpret_cast<uintptr_t>(event.get()));
    const CommandOutcome ran = RunCommand({kStandIn, L"set-event", value}, kTimeoutMs);
    ASSERT_TRUE(ran.ok) << platform::text::Utf8(ran.why);
    // The event is tested and not the child's own word, because the number could belong to some
    // other handle in the child. It is a manual-reset event: had it been set, it would still be
    // set now.
    EXPECT_EQ(::WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << ran.output;

    const CommandOutcome described = RunCommand({kStandIn, L"describe-output"}, kTimeoutMs);
    ASSERT_TRUE(described.ok) << platform::text::Utf8(described.why);
    DWORD error = 0;
    const std::optional<std::wstring> user = platform::win::PrivateSecurity::ThisUserSid(&error);
    ASSERT_TRUE(user) << error;
    const std::string& text = described.output;
    const size_t name = text.find("name=\\ScanvettaCheck-");
    ASSERT_NE(name, std::string::npos) << text;
    // 21 is the length of the text searched for above: 5 for "name=", 1 for the backslash and 15
    // for "ScanvettaCheck-". What follows up to the line end is the random part.
    const std::string random = text.substr(name + 21, text.find_first_of("\r\n", name) - name - 21);
    EXPECT_EQ(random.size(), 32u) << "128 random bits in hexadecimal: " << random;
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << random;
    // The P marks the list as protected from inherited entries. It grants full access to this user
    // and to the administrators (BA), and to nobody else.
    EXPECT_NE(text.find("access=D:P(A;;FA;;;" + platform::text::Utf8(*user) + ")(A;;FA;;;BA)"), std::string::npos)
        << text;
}

// ---- which program a command names ---------------------------------------------------------------

class HelperProgramTest : public ::testing::Test {
protected:
    // A folder of the test's own as the current directory, holding a copy of the stand-in and a
    // batch file.
    void SetUp() override {
        wchar_t previous[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, previous);
        // Kept for TearDown, because the current directory belongs to the whole process and would
        // otherwise carry over into later tests.
        previous_ = previous;
        folder_ = previous_ + L"\\helper-program-test";
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        // The folder and its files may remain from an earlier run; FALSE lets the copy replace an
        // existing file.
        ASSERT_TRUE(::CopyFileW(kStandIn.c_str(), (folder_ + L"\\only-here.exe").c_str(), FALSE));
        std::ofstream(platform::text::Utf8(folder_ + L"\\helper.cmd")) << "@echo 110A\r\n";
        // The upper-case extension shows that the batch file test ignores letter case.
        std::ofstream(platform::text::Utf8(folder_ + L"\\helper.BAT")) << "@echo 110A\r\n";
        ASSERT_TRUE(::SetCurrentDirectoryW(folder_.c_str()));
    }
    void TearDown() override { ::SetCurrentDirectoryW(previous_.c_str()); }

    std::wstring previous_, folder_;
};

TEST_F(HelperProgramTest, NeverABatchFileNorAProgramOnlyInTheCurrentDirectory) {
    const struct {
        std::wstring command;
        std::wstring why;  // empty: found
    } refused[] = {
        {L"\"" + folder_ + L"\\helper.cmd\" --send scan",
         L"--scan-with: " + folder_ + L"\\helper.cmd is a batch file, which only cmd.exe runs"},
        {L"\"" + folder_ + L"\\helper.BAT\"", L"--scan-with: " + folder_ + L"\\helper.BAT is a batch file"},
        {L"only-here --send scan",
         L"--scan-with: the program only-here is only in the current directory, which is not searched: give its path "
         L"(.\\only-here)"},
        {L"only-here.exe", L"--scan-with: the program only-here.exe is only in the current directory"},
        {L"no-such-helper.exe", L"--scan-with: the program no-such-helper.exe is not in ScanvettaCheck's folder"},
        {L"C:\\no\\such\\helper.exe", L"--scan-with: the program C:\\no\\such\\helper.exe does not exist"},
    };
    for (const auto& c : refused) {
        // The result is either the reason for a refusal, as one string, or the words of the
        // command with the program's full path first.
        auto found = FindHelperProgram(L"--scan-with", c.command);
        ASSERT_TRUE(std::holds_alternative<std::wstring>(found)) << platform::text::Utf8(c.command);
        // rfind from position 0 matches only at the start, so a row may give just the beginning of
        // a longer reason.
        EXPECT_EQ(std::get<std::wstring>(found).rfind(c.why, 0), 0u) << platform::text::Utf8(std::get<std::wstring>(found));
    }

    const struct {
        std::wstring command;
        std::wstring program;  // what it finds, letter case aside
    } found[] = {
        {L".\\only-here --send \"scan 1\"", folder_ + L"\\only-here.exe"},  // a folder given: taken as written
        {L"\"" + folder_ + L"\\only-here.exe\"", folder_ + L"\\only-here.exe"},
    };
    for (const auto& c : found) {
        auto words = FindHelperProgram(L"--scan-with", c.command);
        // The message is evaluated only when the assertion fails, which is when the variant holds
        // the reason string and not the words.
        ASSERT_TRUE(std::holds_alternative<std::vector<std::wstring>>(words)) << platform::text::Utf8(std::get<std::wstring>(words));
        EXPECT_EQ(_wcsicmp(std::get<std::vector<std::wstring>>(words)[0].c_str(), c.program.c_str()), 0)
            << platform::text::Utf8(std::get<std::vector<std::wstring>>(words)[0]);
    }
    // A bare name in the system folder, as the system finds it.
    auto cmd = FindHelperProgram(L"--plug-with", L"cmd /c echo");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::wstring>>(cmd));
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    // The bare name "cmd" gains its extension and the system folder, although no path was given.
    EXPECT_EQ(_wcsicmp(std::get<std::vector<std::wstring>>(cmd)[0].c_str(), (std::wstring(system) + L"\\cmd.exe").c_str()), 0);
}

}  // namespace
}  // namespace tool::check
