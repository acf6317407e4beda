// CPU time of the Linux processes behind this program under Wine, read from /proc through
// Wine's Z: drive: this program's own process and the Wine server of its prefix. Under Wine
// GetProcessTimes counts in 10 ms ticks and leaves out the server, which does work for every
// wait, message and pipe operation of its clients; each thread's schedstat counts nanoseconds.
// A benchmark helper: Linux under Wine only; on anything else Found() is false.
#pragma once

#include <string>
#include <vector>

namespace bench {

class WinePrefixCpu {
public:
    // Looks the processes up once: among the processes whose environment names this program's
    // WINEPREFIX, the Wine server by its name and this program by the name Wine gives its
    // process (the executable's file name, cut to 15 characters).
    WinePrefixCpu();

    bool Found() const { return self_ > 0 && server_ > 0; }
    // What was found, or why not, for the report.
    const std::string& Description() const { return description_; }

    struct Sample {
        double selfMs = 0;    // this program's process
        double serverMs = 0;  // the Wine server of the prefix
        double prefixMs = 0;  // every process of the prefix (the scanner program and Wine's own services too)
    };
    // Cumulative CPU time so far; reading it costs a few file operations (in both processes).
    Sample Read() const;

private:
    long self_ = -1;
    long server_ = -1;
    std::vector<long> prefix_;
    std::string description_;
};

}  // namespace bench
