// Small text rules of registration. Portable.
#pragma once

#include <string>
#include <string_view>

namespace platform::com {

// DllInstall's command line asks for per-user registration when it is "user" in any letter
// case, and nothing more ("users" or "user " do not count). Null means machine-wide.
bool IsPerUserCommandLine(const wchar_t* commandLine) noexcept;

// The folder of a help file as type-library registration wants it: the path up to and
// including the last '\', '/' or ':'; empty when there is none.
std::wstring HelpDirectoryOf(std::wstring_view helpFile);

}  // namespace platform::com
