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

std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes in front of a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // in front of the closing quote
    quoted += L'"';
    return quoted;
}

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += QuoteArgument(argument);
    }
    return line;
}

}  // namespace tool::check
