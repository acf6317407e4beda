// The argument vector of a helper command that the user gave as one text (--scan-with "...").
// Splitting follows the system's own rules (CommandLineToArgvW, as the C run-time of the program
// started reads them back); platform/win/CommandLine.h quotes the vector back into the line
// CreateProcessW gets, so every argument arrives as it was split. No shell is involved: "|", "&"
// and ">" are ordinary characters.
#pragma once

#include <string>
#include <vector>

namespace tool::check {

// The words of command; empty when it holds none.
std::vector<std::wstring> SplitCommand(const std::wstring& command);

}  // namespace tool::check
