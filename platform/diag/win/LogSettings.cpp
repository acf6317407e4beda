#include "platform/diag/win/LogSettings.h"

#include "platform/diag/LevelSetting.h"
#include "platform/diag/win/WinLogFile.h"
#include "platform/win/RegistryValues.h"

#include <shlobj.h>

namespace platform::diag {

LogSettings ReadLogSettingsFrom(HKEY root, const wchar_t* subKey, REGSAM view) {
    using namespace platform::win;
    LogSettings settings;
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS) {
        if (auto number = RegistryDword(key.get(), L"LogLevel")) {
            if (auto level = LevelFromNumber(*number)) settings.level = *level;
        }
        if (auto file = RegistryText(key.get(), L"LogFile", 2 * 32768)) {
            if (!file->empty()) settings.file = *file;
        }
        if (auto number = RegistryDword(key.get(), L"LogWire")) {
            if (auto wire = WireModeFromNumber(*number)) settings.wire = *wire;
        }
        settings.testOverridesAllowed = RegistryDword(key.get(), L"AllowTestOverrides") == DWORD{1};
    }
    // The environment is any process's to set: it may turn the log down, never make it show
    // labels or write elsewhere, unless an administrator has made this a test machine.
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_LOG_LEVEL"))) {
        if (auto level = ParseLevel(*text)) settings.level = *level;
    }
    if (auto file = EnvironmentText(L"MORVANTIX_LOG_FILE")) {
        if (settings.testOverridesAllowed)
            settings.file = *file;
        else
            settings.refusedOverrides += " MORVANTIX_LOG_FILE";
    }
    if (auto text = Ascii(EnvironmentText(L"MORVANTIX_LOG_WIRE"))) {
        if (auto wire = ParseWireMode(*text)) {
            if (*wire == WireMode::Unmasked && settings.wire != WireMode::Unmasked && !settings.testOverridesAllowed)
                settings.refusedOverrides += " MORVANTIX_LOG_WIRE=2";
            else
                settings.wire = *wire;
        }
    }
    // Naming the folder loads the shell into the process: only for a log that will be written.
    if (settings.file.empty() && settings.level != Level::Off) settings.file = DefaultLogFile();
    return settings;
}

std::wstring DefaultLogFile() {
    wchar_t folder[MAX_PATH] = L"";
    // Where the folder cannot be named the file goes to the system's temporary folder instead.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) &&
        ::GetTempPathW(MAX_PATH, folder) == 0) {
        folder[0] = L'\0';
    }
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + L"Morvantix\\OPOS\\Scanner.log";
}

std::unique_ptr<Logger> MakeLogger(const LogSettings& settings, LoggerLimits limits, std::string_view about) {
    if (settings.level == Level::Off) return nullptr;
    try {
        std::string first(about);
        if (!settings.refusedOverrides.empty()) {
            // Said in the log's first line: the one place that reaches whoever set them.
            first += first.empty() ? "" : "; ";
            first += "ignored without AllowTestOverrides:" + settings.refusedOverrides;
        }
        return std::make_unique<Logger>(settings.level, std::make_unique<WinLogFile>(settings.file), limits, first,
                                        settings.wire);
    } catch (...) {
        // No memory or no writer thread: the program runs on without its log, which is the one
        // place this could have been told.
        return nullptr;
    }
}

}  // namespace platform::diag
