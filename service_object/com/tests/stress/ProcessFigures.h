// What this process holds and uses, as the stress runs and the benchmark watch it: open
// handles, private bytes, working set and CPU time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace stress {

struct ProcessFigures {
    // -1 when it cannot be read. Counted through NtQuerySystemInformation(SystemHandleInformation)
    // filtered by this process's ID: GetProcessHandleCount answers 0 under Wine.
    long handles = -1;
    // GetProcessMemoryInfo's PrivateUsage; where that is 0 (Wine), the committed private
    // regions VirtualQuery finds.
    uint64_t privateBytes = 0;
    uint64_t workingSet = 0;
    long threads = -1;  // this process's threads (a toolhelp snapshot); -1 when it cannot be read
};

ProcessFigures ReadProcessFigures();

// User plus kernel time this process has used so far, in milliseconds.
double ProcessCpuMs();

// "handles 123, private 5.12 MiB, working set 12.34 MiB"
std::string Describe(const ProcessFigures& figures);
double MiB(uint64_t bytes);

}  // namespace stress
