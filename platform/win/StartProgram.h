// Starting a child program: CreateProcessW, tried a second time when the first try fails. Under
// Wine a start was seen to fail once on a fresh machine ("error 1359", an internal error, while
// the new prefix was still settling) and work on the next try; a test or benchmark should not
// fail on that. The retry is said on standard error, with the first error. Every program of the
// kit that starts another one starts it here.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace platform::win {

// What starts the program: CreateProcessW, or a stand-in that counts the tries in a test.
using CreateProcessFunction = decltype(&::CreateProcessW);

// As CreateProcessW (commandLine is copied, since CreateProcessW may write to it); on failure
// GetLastError() is the second try's error. With EXTENDED_STARTUPINFO_PRESENT in flags, startup
// is the head of a STARTUPINFOEXW.
inline bool StartProgram(const wchar_t* application, const std::wstring& commandLine, bool inheritHandles,
                         STARTUPINFOW& startup, PROCESS_INFORMATION& started, DWORD flags = 0,
                         CreateProcessFunction createProcess = &::CreateProcessW) {
    for (int attempt = 1;; ++attempt) {
        std::wstring line = commandLine;
        if (createProcess(application, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, flags, nullptr,
                          nullptr, &startup, &started)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (attempt == 2) return false;
        std::fprintf(stderr, "starting %ls failed (error %lu); trying once more\n",
                     application ? application : commandLine.c_str(), static_cast<unsigned long>(error));
        std::fflush(stderr);
    }
}

}  // namespace platform::win
