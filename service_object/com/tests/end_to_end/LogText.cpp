/*
 * Reads a whole file into a string in 4096-byte chunks, sharing it fully so that other handles may
 * keep writing.
 */
#include "service_object/com/tests/end_to_end/LogText.h"

#include "platform/win/UniqueHandle.h"

namespace end_to_end {

std::string ReadLogFile(const std::wstring& path) {
    platform::win::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return {};
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    // A read that fails midway also ends the loop, leaving the text so far.
    return text;
}

}  // namespace end_to_end
