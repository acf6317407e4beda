// What a log line costs the thread that writes it, under Wine: through the log (queued, a writer
// thread appends) next to appending each line to the file at once under a lock, and a line at a
// level the log does not write. Prints figures; run it by hand:
//   cmake/wine-run build/win64/bench/bench_diag_log.exe [--lines 20000]
#include "platform/diag/LogLine.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/Stamp.h"
#include "platform/diag/win/LogSettings.h"
#include "platform/diag/win/WinLogFile.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's vector in place and needs at least one sample, since at() and back() read
// elements unchecked; wmain keeps the line count at 1 or more.
void Print(const char* what, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    // The index is cut down to a whole number, without interpolation: for 20000 samples p99 is
    // 0.99 * 19999 = 19799.01, so element 19799.
    const auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    std::printf("%-44s median %7.2f us  p99 %8.2f us  max %9.2f us  (%zu lines)\n", what, at(0.5), at(0.99),
                micros.back(), micros.size());
}

template <typename Line>
std::vector<double> Time(int lines, Line line) {
    std::vector<double> micros;
    // Room for every sample is taken up front, so that the vector does not grow and copy itself
    // between two timed lines.
    micros.reserve(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        const Clock::time_point start = Clock::now();
        line(i);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return micros;
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int lines = 20000;
    // Stopping one short of argc keeps argv[i + 1] a real argument, so a trailing --lines is
    // ignored; text that is not a number gives 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wcscmp(argv[i], L"--lines") == 0) lines = std::max(1, _wtoi(argv[i + 1]));
    const std::string label = "label queued: 1104006381146221";

    const std::wstring queuedPath = TempFile(L"morvantix-bench-queued.log");
    ::DeleteFileW(queuedPath.c_str());
    {
        // Held until the block ends, so that the file is deleted only after this hold on the log
        // is gone.
        auto log = platform::diag::AcquireProcessLog(
            [&] { return platform::diag::MakeLogger({platform::diag::Level::Trace, queuedPath}); });
        std::vector<double> queued =
            Time(lines, [&](int i) { platform::diag::Trace("claim", "%s #%d", label.c_str(), i); });
        // The samples above cover just the call to Trace; the time to empty the queue is taken
        // separately here, and a dropped count above 0 means that some timed lines never reached
        // the file.
        const Clock::time_point start = Clock::now();
        platform::diag::FlushProcessLog(std::chrono::seconds(60));
        const double flush = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        Print("queued (Trace through the process log)", queued);
        std::printf("%-44s %.1f ms for what was still queued; dropped %llu\n", "  then the flush", flush,
                    static_cast<unsigned long long>(log->counts().dropped));
        // Timed after the flush, so that writing out the backlog does not disturb these much
        // shorter calls.
        std::vector<double> filtered = Time(lines, [&](int i) { platform::diag::Log(platform::diag::Level::Off, "claim", "%d", i); });
        Print("a level the log does not write", filtered);
    }
    ::DeleteFileW(queuedPath.c_str());

    const std::wstring directPath = TempFile(L"morvantix-bench-direct.log");
    ::DeleteFileW(directPath.c_str());
    {
        platform::diag::WinLogFile file(directPath);
        file.Open();
        std::mutex lock;
        // Stamp, formatting, lock and append all fall within the sample; with one thread the lock
        // is never contended, so its figure holds no waiting.
        std::vector<double> direct = Time(lines, [&](int i) {
            const std::string line = platform::diag::FormatLine(platform::diag::CurrentStamp(),
                                                                platform::diag::Level::Trace, "claim",
                                                                label + " #" + std::to_string(i));
            std::lock_guard<std::mutex> guard(lock);
            file.Append(line);
        });
        Print("appended at once under a lock", direct);
    }
    ::DeleteFileW(directPath.c_str());
    return 0;
}
