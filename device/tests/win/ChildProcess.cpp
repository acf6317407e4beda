/*
 * Starts this executable again, filtered to one test, and turns its exit into a result code. The
 * value travels in an environment variable that the parent sets just for the start and then
 * removes, and that the child reads back.
 */
#include "device/tests/win/ChildProcess.h"

#include <vector>

#include "platform/win/StartProgram.h"
#include "platform/win/UniqueHandle.h"

namespace DeviceTesting {

DWORD RunChildTest(const std::wstring& testName, const std::wstring& value, DWORD timeoutMs) {
    std::vector<wchar_t> self(MAX_PATH * 4, L'\0');
    if (::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())) == 0) return static_cast<DWORD>(-1);
    // The quotes keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + std::wstring(self.data()) + L"\" --gtest_filter=" + testName;
    ::SetEnvironmentVariableW(kChildVariable, value.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    const bool started = platform::win::StartProgram(nullptr, commandLine, false, startup, created);
    ::SetEnvironmentVariableW(kChildVariable, nullptr);
    if (!started) return static_cast<DWORD>(-1);
    platform::win::UniqueKernelHandle process(created.hProcess);
    platform::win::UniqueKernelHandle thread(created.hThread);
    // A child that outlasts the time-out is ended, and the caller gets -1, not the 99.
    if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        return static_cast<DWORD>(-1);
    }
    DWORD code = static_cast<DWORD>(-1);
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

std::wstring ChildValue() {
    wchar_t value[256] = L"";
    const DWORD length = ::GetEnvironmentVariableW(kChildVariable, value, 256);
    // The call returns 0 for an unset variable and, when the value does not fit, the size needed
    // including the terminator, so 255 characters is the longest value returned.
    return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

}  // namespace DeviceTesting
