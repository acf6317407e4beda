// Writes a result file whole: into a temporary file beside it, then moved over it, so that a CI
// server never reads half a file, and an earlier result stays when writing fails.
#pragma once

#include <string>

namespace tool::check {

// false and *why (with the file name and the system's reason) when it could not be written.
bool WriteOutputFile(const std::wstring& path, const std::string& bytes, std::wstring* why);

}  // namespace tool::check
