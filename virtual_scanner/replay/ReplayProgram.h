// MorvantixVirtualScanner.exe --replay: plays a recorded device's side of a diagnostics log to
// whatever host opens the published device. Standard output tells what it does and ends with a
// summary; mismatched requests are told on standard error.
#pragma once

#include <string>
#include <vector>

namespace virtual_scanner::replay {

// The program's exit code: 0 replayed with every request matched, 3 replayed with requests that
// did not match or did not come, 2 when the options or the file do not allow a replay, 1 when
// the device cannot be published.
int RunReplay(const std::vector<std::string>& arguments);

}  // namespace virtual_scanner::replay
