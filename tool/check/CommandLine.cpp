#include "tool/check/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace tool::check {

std::vector<std::wstring> SplitCommand(const std::wstring& command) {
    std::vector<std::wstring> words;
    if (command.find_first_not_of(L" \t") == std::wstring::npos) return words;
    int count = 0;
    // CommandLineToArgvW answers an empty text with the caller's own path, hence the test above.
    LPWSTR* split = ::CommandLineToArgvW(command.c_str(), &count);
    if (!split) return words;
    for (int i = 0; i < count; ++i) words.emplace_back(split[i]);
    ::LocalFree(split);
    return words;
}

}  // namespace tool::check
