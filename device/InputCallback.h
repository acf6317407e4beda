// Where the reader thread hands each batch of scanned texts. Called on the reader thread; the
// texts may be read only during the call. Portable.
#pragma once

#include <string>
#include <vector>

namespace MorvanHardware {

using InputCallback = void (*)(const std::vector<std::string>& texts, void* context);

}  // namespace MorvanHardware
