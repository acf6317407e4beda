// The diagnostics log's file as support reads it, also while the service object has it open.
#pragma once

#include <string>

namespace end_to_end {

// Empty when it cannot be opened.
std::string ReadLogFile(const std::wstring& path);

}  // namespace end_to_end
