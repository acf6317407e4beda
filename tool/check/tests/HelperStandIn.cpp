// A helper command that misbehaves on purpose, for the tests of how ScanvettaCheck runs one:
//   check_helper_stand_in label TEXT     prints TEXT and ends with exit code 0
//   check_helper_stand_in flood          writes to its output without pause and never ends
//   check_helper_stand_in silent         writes nothing and never ends
//   check_helper_stand_in leaves-child   starts a "silent" copy of itself that holds its output
//                                        open, says so, and ends with exit code 0
//   check_helper_stand_in set-event H    sets the event whose handle value is H (decimal), if it
//                                        has inherited it, and ends
//   check_helper_stand_in describe-output  prints the name of the pipe its output goes to and
//                                        that pipe's access list (SDDL)
#include "platform/win/CommandLine.h"
#include "platform/win/StartProgram.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

[[noreturn]] void WaitForever() {
    // Nothing ever sets this event: the wait ends only with the process.
    const HANDLE never = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) ::WaitForSingleObject(never, INFINITE);
}

int LeaveChild(const wchar_t* self) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!platform::win::StartProgram(self, platform::win::JoinArguments({self, L"silent"}), true, startup, started)) {
        std::fprintf(stderr, "cannot start the child (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    std::printf("started %lu\n", started.dwProcessId);
    return 0;
}

int DescribeOutput() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)] = {};
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!::GetFileInformationByHandleEx(output, FileNameInfo, name, sizeof buffer - sizeof(wchar_t))) {
        std::fprintf(stderr, "no name (error %lu)\n", ::GetLastError());
        return 1;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(output, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS) {
        std::fprintf(stderr, "no access list\n");
        return 1;
    }
    LPWSTR sddl = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &sddl, nullptr);
    std::printf("name=%.*ls\naccess=%ls\n", static_cast<int>(name->FileNameLength / sizeof(wchar_t)), name->FileName,
                sddl ? sddl : L"");
    ::LocalFree(sddl);
    ::LocalFree(descriptor);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"label" && argc > 2) {
        std::printf("%ls\n", argv[2]);
        return 0;
    }
    if (mode == L"flood") {
        static char block[4096];
        std::memset(block, 'x', sizeof block);
        DWORD written = 0;
        while (::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), block, sizeof block, &written, nullptr)) {
        }
        WaitForever();  // the reader has gone: stay, as a program that ignores a broken pipe would
    }
    if (mode == L"silent") WaitForever();
    if (mode == L"leaves-child") return LeaveChild(argv[0]);
    if (mode == L"set-event" && argc > 2) {
        const auto value = static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10));
        std::printf("%s\n", ::SetEvent(reinterpret_cast<HANDLE>(value)) ? "set" : "not inherited");
        return 0;
    }
    if (mode == L"describe-output") return DescribeOutput();
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
