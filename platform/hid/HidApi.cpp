// Which table the process uses.
#include "platform/hid/HidApi.h"

#include "platform/hid/HidSettings.h"

#include <atomic>

namespace platform::hid {
namespace {

// A test's own table, or nullptr for the one the setting chooses.
std::atomic<const HidApi*> installedApi{nullptr};

const HidApi& ConfiguredApi() {
    static const HidApi& api =
        ProcessHidSettings().backend == HidBackend::Virtual ? VirtualHidApi() : SystemHidApi();
    return api;
}

}  // namespace

const HidApi& ActiveHidApi() {
    if (const HidApi* api = installedApi.load(std::memory_order_acquire)) return *api;
    return ConfiguredApi();
}

const HidApi* SetActiveHidApi(const HidApi* api) {
    return installedApi.exchange(api, std::memory_order_acq_rel);
}

}  // namespace platform::hid
