// What the claim needs of the hot-plug monitor: one callback for arrivals and removals of
// devices with the claimed scanner's IDs, started and stopped with the claim. The Windows side adapts the device
// monitor to it; tests drive a fake. Portable.
#pragma once

#include <cstdint>
#include <string>

class HotPlugMonitor {
public:
    // arrived: 1 for an arrival, 0 for a removal, of a device with the scanner's IDs at
    // devicePath (UTF-8; letter case may differ from the scanner's own spelling). Called on the
    // monitor's own thread; returns promptly.
    using Callback = void (*)(int32_t arrived, const std::string& devicePath, void* context);

    virtual ~HotPlugMonitor() = default;

    // Before Start.
    virtual void SetCallback(Callback callback, void* context) = 0;
    // False when the monitor cannot watch; the claim then goes on without hot-plug handling.
    virtual bool Start() = 0;
    // Once it returns, no callback runs and none will.
    virtual void Stop() = 0;
};
