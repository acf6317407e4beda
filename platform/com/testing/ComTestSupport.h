// Helpers for Windows tests of COM servers: paths of build outputs under Wine, running programs
// (regsvr32, cmd) and reading registry keys.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::com::testing {

// A Linux path of the build tree as Wine's Z: drive shows it ("Z:\work\...").
std::wstring WinePath(std::string_view unixPath);

// Runs a command line, waits for it (at most timeoutMs) and returns its exit code; -1 if it
// could not be started or did not end in time.
long RunProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000);

bool KeyExists(HKEY root, const std::wstring& path);
// A REG_SZ value (nullptr: the default value); nullopt when the key or value is missing.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name = nullptr);
// Deletes a key with all its content; a missing key is fine.
void DeleteKeyTree(HKEY root, const std::wstring& path);

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::com::testing
