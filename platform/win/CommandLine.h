// The command line of a child program from its argument vector: each argument quoted so that
// the C run-time of the program started reads it back unchanged (blanks, quotes and trailing
// backslashes included). Every program of the kit that starts another builds its line here.
#pragma once

#include <string>
#include <vector>

namespace platform::win {

inline std::wstring QuoteArgument(const std::wstring& argument) {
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
    return quoted + L"\"";
}

// arguments[0] is the program.
inline std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += QuoteArgument(argument);
    }
    return line;
}

}  // namespace platform::win
