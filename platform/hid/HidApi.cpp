// The table a setting names.
#include "platform/hid/HidApi.h"

namespace platform::hid {

const HidApi& HidApiFor(HidBackend backend) {
    return backend == HidBackend::Virtual ? VirtualHidApi() : SystemHidApi();
}

}  // namespace platform::hid
