// The floor under the service object's figures: a host of our own on the virtual scanner
// program's link, with a thread that always has a read waiting (one overlapped read that blocks
// until a report comes, no service object, no reader of ours). Measures
//   - one data message across the link: from the moment the scanner program is told to send
//     it (the same starting point as the scan-to-DataEvent latency) to the waiting read's
//     return with its last report (the benchmark's labels take two 64-byte payloads);
//   - one request/response round trip over the link, from writing the request to the answer;
//   - the scanner program's own label rate flat out: `scan` commands back to back while the
//     host takes every report at once.
// The device must not be open elsewhere (one host at a time): run it before a claim or after
// the release.
#pragma once

#include "virtual_scanner/VirtualScannerProcess.h"

#include <string>
#include <vector>

namespace bench {

struct LinkFigures {
    std::vector<double> messageMs;    // one data message across the link, per sample
    std::vector<double> roundTripMs;  // one request/response exchange, per sample
    int labels = 0;                   // flat-out run: labels the scanner sent
    int labelsReceived = 0;           // ... and that arrived whole
    double sendSeconds = 0;           // ... from the first command to the last answer
    std::string failure;              // empty when every step worked
};

// pathContains: enough of the interface path to find the scanner ("vid_c6eb&pid_0e0b").
LinkFigures MeasureLink(virtual_scanner::VirtualScannerProcess& scanner, const std::wstring& pathContains,
                        int samples, int labels);

}  // namespace bench
