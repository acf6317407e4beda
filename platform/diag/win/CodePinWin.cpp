#include "platform/diag/CodePin.h"

#include <windows.h>

namespace platform::diag {

void KeepCodeLoaded() noexcept {
    HMODULE module = nullptr;
    // Pinned: the module is not unloaded before the process ends, whatever FreeLibrary says.
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&KeepCodeLoaded), &module);
}

}  // namespace platform::diag
