/*
 * Builds the process's log for the service object and heads it with the module, the program and
 * the process ID.
 */
#include "service_object/com/ServiceObjectLog.h"

#include "platform/com/ComModule.h"
#include "platform/diag/ProcessLog.h"
#include "platform/diag/win/LogSettings.h"
#include "settings/KitKeys.h"

#include <windows.h>

#include <string>

namespace {

std::string ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "?";
        if (length < path.size()) {
            path.resize(length);
            return platform::diag::Utf8(path);
        }
        // A returned length equal to the buffer size means the path was cut short, so 260
        // characters grow to 520, then 1040, until it fits with its terminator.
        path.resize(path.size() * 2);
    }
}

// Who writes: the first line of the log names the DLL, the program and its process ID.
std::string About() {
    const platform::com::ComModule* module = platform::com::ComModule::Current();
    return ModulePath(module ? module->Instance() : nullptr) + " in " + ModulePath(nullptr) +
           ", process " + std::to_string(::GetCurrentProcessId());
}

}  // namespace

// The settings are read inside the callback, so they are consulted when AcquireProcessLog runs it
// and not by this function itself.
std::shared_ptr<platform::diag::Logger> HoldServiceObjectLog() {
    return platform::diag::AcquireProcessLog(
        [] { return platform::diag::MakeLogger(platform::diag::ReadLogSettingsFrom(HKEY_LOCAL_MACHINE, settings::kMachineSettingsKey, settings::kSettingsView), {}, About()); });
}
