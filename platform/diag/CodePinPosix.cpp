#include "platform/diag/CodePin.h"

namespace platform::diag {

// The portable builds link the log into programs and tests, which are never unloaded.
void KeepCodeLoaded() noexcept {}

}  // namespace platform::diag
