// Runs one test of this same program in a child process, with an environment variable that
// tells the test it is the child. Returns the child's exit code (0: its test passed), or -1.
#pragma once

#include <windows.h>

#include <string>

namespace DeviceTesting {

// The variable the child sees; its value is passed through.
constexpr const wchar_t* kChildVariable = L"MORVANTIX_DEVICE_TEST_CHILD";

DWORD RunChildTest(const std::wstring& testName, const std::wstring& value, DWORD timeoutMs = 60000);

// The value of kChildVariable in this process; empty in the parent.
std::wstring ChildValue();

}  // namespace DeviceTesting
