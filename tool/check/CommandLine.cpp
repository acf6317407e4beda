#include "tool/check/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace tool::check {

std::vector<std::wstring> SplitCommand(const std::wstring& command) {
    std::vector<std::wstring> words;
    if (command.find_first_not_of(L" \t") == std::wstring::npos) return words;
    struct LocalFreeDeleter {
        void operator()(LPWSTR* words) const noexcept { ::LocalFree(words); }
    };
    int count = 0;
    // CommandLineToArgvW answers an empty text with the caller's own path, hence the test above.
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> split(::CommandLineToArgvW(command.c_str(), &count));
    if (!split) return words;
    for (int i = 0; i < count; ++i) words.emplace_back(split.get()[i]);
    return words;
}

}  // namespace tool::check
