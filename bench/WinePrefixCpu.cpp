#include "bench/WinePrefixCpu.h"

#include "platform/text/TextConversion.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace bench {

namespace {

// The whole content of a small file (a /proc entry has no size to ask for); empty when it
// cannot be read.
std::string ReadWholeFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD count = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
    ::CloseHandle(file);
    return text;
}

std::wstring ProcDir(long pid) { return L"Z:\\proc\\" + std::to_wstring(pid); }

// Names of the entries of a folder that are numbers (processes, threads).
std::vector<long> NumberedEntries(const std::wstring& folder) {
    std::vector<long> numbers;
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return numbers;
    do {
        wchar_t* end = nullptr;
        const long number = std::wcstol(entry.cFileName, &end, 10);
        if (end != entry.cFileName && *end == L'\0') numbers.push_back(number);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return numbers;
}

// Nanoseconds on a CPU, every thread of the process added up (threads that have ended are
// no longer counted: fine for the idle stretches this is for). Falls back to the process's
// tick counts where schedstat is missing.
double ProcessCpuMs(long pid) {
    const std::wstring dir = ProcDir(pid);
    double ns = 0;
    bool any = false;
    for (long thread : NumberedEntries(dir + L"\\task")) {
        const std::string schedstat = ReadWholeFile(dir + L"\\task\\" + std::to_wstring(thread) + L"\\schedstat");
        if (schedstat.empty()) continue;
        ns += std::strtod(schedstat.c_str(), nullptr);
        any = true;
    }
    if (any) return ns / 1e6;
    // Fields 14 and 15 of stat (user, system) in ticks of 1/100 s, after the name in brackets.
    const std::string stat = ReadWholeFile(dir + L"\\stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2) {
        return 0;
    }
    return (user + system) * 10.0;
}

std::string EnvironmentValue(const std::string& environment, const std::string& name) {
    const std::string key = name + "=";
    for (size_t at = 0; at < environment.size();) {
        const size_t end = environment.find('\0', at);
        const std::string entry = environment.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

}  // namespace

WinePrefixCpu::WinePrefixCpu() {
    wchar_t prefix[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        description_ = "no WINEPREFIX in the environment: Wine server not found";
        return;
    }
    wchar_t module[MAX_PATH];
    const DWORD moduleLength = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring exe(module, moduleLength);
    exe = exe.substr(exe.find_last_of(L"\\/") + 1);
    const std::string ownName = platform::text::NarrowAscii(exe).substr(0, 15);  // the kernel keeps 15 characters
    const std::string ourPrefix = platform::text::NarrowAscii(prefix);

    int selves = 0;
    for (long pid : NumberedEntries(L"Z:\\proc")) {
        if (EnvironmentValue(ReadWholeFile(ProcDir(pid) + L"\\environ"), "WINEPREFIX") != ourPrefix) continue;
        prefix_.push_back(pid);
        std::string name = ReadWholeFile(ProcDir(pid) + L"\\comm");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name.compare(0, 10, "wineserver") == 0) server_ = pid;
        if (name == ownName) {
            self_ = pid;
            ++selves;
        }
    }
    if (selves > 1) self_ = -1;  // two of this program in one prefix: cannot tell which
    char text[300];
    std::snprintf(text, sizeof text, "prefix %s: this process pid %ld, Wine server pid %ld, %zu processes",
                  ourPrefix.c_str(), self_, server_, prefix_.size());
    description_ = text;
}

WinePrefixCpu::Sample WinePrefixCpu::Read() const {
    Sample sample;
    if (self_ > 0) sample.selfMs = ProcessCpuMs(self_);
    if (server_ > 0) sample.serverMs = ProcessCpuMs(server_);
    for (long pid : prefix_) sample.prefixMs += ProcessCpuMs(pid);
    return sample;
}

}  // namespace bench
