/*
 * Measures the calling process: open handles, threads, private memory, working set and CPU time.
 * ReadProcessFigures() gathers all but the CPU time in one go, though not at one instant, and
 * falls back on walking the address space when the system reports no private bytes. Handle and
 * thread counts are -1 when they cannot be read, so callers must check before doing arithmetic
 * with them.
 */
#include "service_object/com/tests/stress/ProcessFigures.h"

#include "platform/win/UniqueHandle.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace stress {

namespace {

constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The layout the system fills for SystemHandleInformation (not in the SDK headers).
struct SystemHandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE handleFlags;
    USHORT handleValue;
    PVOID objectPointer;
    ACCESS_MASK accessMask;
};
struct SystemHandleInformation {
    ULONG count;
    // Really count entries long; the system writes the rest behind the first, inside the caller's
    // buffer.
    SystemHandleEntry handles[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

long CountOwnHandles() {
    // Looked up once, on the first call, and kept for later ones.
    static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    // The table covers every process and grows between calls: retry with more room.
    std::vector<unsigned char> buffer(256 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        // Has to be tested before the general check below, because this status is negative too.
        if (status == kStatusInfoLengthMismatch) {
            // At least doubles, with 64 KiB to spare for handles opened meanwhile: from 256 KiB
            // with 1 MiB needed it goes to 1088 KiB, with nothing reported to 512 KiB.
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 64 * 1024));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const SystemHandleInformation*>(buffer.data());
        const ULONG self = ::GetCurrentProcessId();
        long count = 0;
        for (ULONG i = 0; i < table->count; ++i)
            if (table->handles[i].ownerPid == self) ++count;
        return count;
    }
    // The table outgrew the buffer eight times in a row.
    return -1;
}

// Committed memory of this process's own (heaps, stacks, private mappings): what private bytes
// count. Wine leaves PrivateUsage at 0, so the regions are added up here.
uint64_t CommittedPrivateBytes() {
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    // Steps from region to region starting at address 0; VirtualQuery returns 0 beyond the last
    // address it can describe, which ends the loop.
    for (const char* at = nullptr; ::VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // Stops if the address wraps round at the top of the address space, which would otherwise
        // loop forever.
        if (next <= at) break;
        at = next;
    }
    return total;
}

}  // namespace

static long CountOwnThreads() {
    // A thread snapshot covers the whole system whatever process ID is passed, hence the owner
    // check in the loop.
    platform::win::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return -1;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    long count = 0;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    }
    return count;
}

ProcessFigures ReadProcessFigures() {
    ProcessFigures figures;
    figures.handles = CountOwnHandles();
    figures.threads = CountOwnThreads();
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               sizeof memory)) {
        figures.privateBytes = memory.PrivateUsage;
        figures.workingSet = memory.WorkingSetSize;
    }
    if (figures.privateBytes == 0) figures.privateBytes = CommittedPrivateBytes();
    return figures;
}

// Kernel and user time summed over all threads, so it can grow faster than the clock on several
// cores; -1 when it cannot be read. Take the difference of two calls to time a stretch of work.
double ProcessCpuMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    auto ticks = [](const FILETIME& time) {
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // 10,000 units make a millisecond: 25,000,000 give 2500.
    return (ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}

double MiB(uint64_t bytes) { return bytes / (1024.0 * 1024.0); }

std::string Describe(const ProcessFigures& figures) {
    char text[128];
    std::snprintf(text, sizeof text, "handles %ld, private %.2f MiB, working set %.2f MiB", figures.handles,
                  MiB(figures.privateBytes), MiB(figures.workingSet));
    return text;
}

}  // namespace stress
