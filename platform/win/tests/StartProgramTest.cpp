// A program that cannot be started is tried once more, and that is said; the error that comes
// back is the system's, not one of the message's. The tries are counted through the seam.
#include "platform/win/StartProgram.h"

#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

namespace platform::win {
namespace {

int tries = 0;  // main thread only

// Matches CreateProcessW's signature so that it fits StartProgram's createProcess parameter. It
// passes every argument on unchanged, so the result and the last error are still the system's.
BOOL WINAPI CountedCreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION started) {
    ++tries;
    return ::CreateProcessW(application, commandLine, process, thread, inherit, flags, environment, folder, startup,
                            started);
}

TEST(StartProgramTest, AFailedStartIsTriedOnceMoreAndSaidSo) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The count is shared by both tests, so each sets it back before its own call.
    tries = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(StartProgram(L"C:\\no-such-folder\\no-such-program.exe", L"no-such-program", false, startup, started, 0,
                              &CountedCreateProcess));
    // Read before GetCapturedStderr, whose own file work could replace the thread's last error.
    const DWORD error = ::GetLastError();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
    // The message names the application path when there is one: the command line passed above has
    // no ".exe", so this text can only come from the path.
    EXPECT_NE(told.find("no-such-program.exe failed (error "), std::string::npos) << told;
    const size_t said = told.find("trying once more");
    EXPECT_NE(said, std::string::npos) << told;
    // The first and the last find agree only when the phrase occurs once.
    EXPECT_EQ(said, told.rfind("trying once more")) << "said once: " << told;
}

TEST(StartProgramTest, AProgramThatStartsIsStartedOnce) {
    wchar_t self[MAX_PATH] = L"";
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    tries = 0;
    ::testing::internal::CaptureStderr();
    // The child is this test program itself; with --gtest_list_tests it prints the test names and
    // exits without running them, so it does not start further copies.
    ASSERT_TRUE(StartProgram(self, L"self --gtest_list_tests", false, startup, started, 0, &CountedCreateProcess));
    // StartProgram leaves both handles to its caller; the guards close them at the end of the
    // test.
    UniqueKernelHandle process(started.hProcess), thread(started.hThread);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace platform::win
