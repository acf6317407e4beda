// A program that cannot be started is tried once more, and that is said; the error that comes
// back is the system's, not one of the message's.
#include "platform/win/StartProgram.h"

#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

namespace platform::win {
namespace {

TEST(StartProgramTest, AFailedStartIsTriedOnceMoreAndSaidSo) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(StartProgram(L"C:\\no-such-folder\\no-such-program.exe", L"no-such-program", false, startup, started));
    const DWORD error = ::GetLastError();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
    EXPECT_NE(told.find("no-such-program.exe failed (error "), std::string::npos) << told;
    EXPECT_EQ(told.find("trying once more"), told.rfind("trying once more")) << told;
}

TEST(StartProgramTest, AProgramThatStartsIsStartedOnce) {
    wchar_t self[MAX_PATH] = L"";
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(StartProgram(self, L"self --gtest_list_tests", false, startup, started));
    UniqueKernelHandle process(started.hProcess), thread(started.hThread);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace platform::win
