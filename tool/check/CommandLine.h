// The argument vector of a helper command that the user gave as one text (--scan-with "..."),
// and the command line CreateProcessW gets for it. Splitting follows the system's own rules
// (CommandLineToArgvW, as the C run-time of the program started reads them back); quoting is
// their exact inverse, so every argument arrives as it was split, blanks, quotes and trailing
// backslashes included. No shell is involved: "|", "&" and ">" are ordinary characters.
#pragma once

#include <string>
#include <vector>

namespace tool::check {

// The words of command; empty when it holds none.
std::vector<std::wstring> SplitCommand(const std::wstring& command);

// One argument quoted so that the C run-time reads it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// The command line of arguments (program first).
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

}  // namespace tool::check
