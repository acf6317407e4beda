// One recorded device's traffic turned into what a replay plays: the host's requests in order,
// and the scanner's side as items, each report either the answer to a request or sent on its
// own (scans, garbage, a message broken off), with the recorded removals and arrivals as unplug
// and plug. Each item keeps its recorded time and the request last made before it, which its
// time is replayed against. Portable.
#pragma once

#include "virtual_scanner/replay/WireLogReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace virtual_scanner::replay {

struct ScriptRequest {
    int type = -1;        // MType
    int64_t timeMs = 0;   // when its last report went out
    size_t line = 0;
};

struct ScriptItem {
    enum class Kind { Report, Unplug, Plug };
    Kind kind = Kind::Report;
    int64_t timeMs = 0;
    size_t line = 0;
    std::string payload;   // Report: the bytes after the report ID, up to the last non-zero one
    int anchor = -1;       // the last request before it, -1 for none
    int answerTo = -1;     // Report: the request it answers, -1 when the scanner sent it on its own
};

struct Script {
    std::vector<ScriptRequest> requests;
    std::vector<ScriptItem> items;  // recorded order
    int64_t startMs = 0;            // the first event's time
    bool beginsWithOpen = false;    // the host opened the device first thing
};

// Linear in the recording.
Script BuildScript(const RecordedDevice& device);

}  // namespace virtual_scanner::replay
