/*
 * Small helpers that let tests start programs and look at the registry. Failures come back as
 * plain values (-1, false or nullopt), not as exceptions or test assertions, so the calling test
 * decides what they mean.
 */
#include "platform/com/testing/ComTestSupport.h"

#include "platform/win/StartProgram.h"
#include "platform/win/RegistryValues.h"
#include "platform/win/UniqueHandle.h"

#include <cwctype>
#include <vector>

namespace platform::com::testing {

std::wstring WinePath(std::string_view unixPath) {
    std::wstring path = L"Z:";
    // Going through unsigned char keeps bytes above 127 from being sign-extended. Each byte
    // becomes one character, so "/work/a" gives "Z:\work\a", but a multi-byte UTF-8 character
    // becomes several.
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

long RunProgram(const std::wstring& commandLine, DWORD timeoutMs) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!platform::win::StartProgram(nullptr, commandLine, false, startup, info)) return -1;
    // Both handles are owned from here on, so every return below closes them.
    platform::win::UniqueKernelHandle process(info.hProcess), thread(info.hThread);
    // Any result but WAIT_OBJECT_0, a failed wait included, ends the process so that it does not
    // outlive the test.
    if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return -1;
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    return static_cast<long>(exitCode);
}

bool KeyExists(HKEY root, const std::wstring& path) {
    platform::win::UniqueRegKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name) {
    std::wstring text;
    if (platform::win::ReadRegistryString(root, path.c_str(), name, text) != ERROR_SUCCESS) return std::nullopt;
    return text;
}

void DeleteKeyTree(HKEY root, const std::wstring& path) {
    ::RegDeleteTreeW(root, path.c_str());
    ::RegDeleteKeyW(root, path.c_str());
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // Equal lengths are what keeps the index within b in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

}  // namespace platform::com::testing
