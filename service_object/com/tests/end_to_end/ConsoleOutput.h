// A second application in another process, the sample application ScanConsole, whose output says
// what it got: its lines as read so far, and waits for the next that holds a text.
#pragma once

#include "virtual_scanner/VirtualScannerProcess.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace end_to_end {

class ConsoleOutput {
public:
    // quietMs: how long the program may print nothing before a wait gives up on it.
    explicit ConsoleOutput(virtual_scanner::VirtualScannerProcess& console, DWORD quietMs = 20000)
        : console_(console), quietMs_(quietMs) {}
    // Reads lines until one holds text; false when the program ends or goes quiet.
    bool WaitFor(const std::string& text) {
        if (Saw(text)) return true;
        while (auto line = console_.NextLine(quietMs_)) {
            lines_.push_back(*line);
            if (line->find(text) != std::string::npos) return true;
        }
        return false;
    }
    bool Saw(const std::string& text) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    virtual_scanner::VirtualScannerProcess& console_;
    const DWORD quietMs_;
    std::vector<std::string> lines_;
};

}  // namespace end_to_end
