// The log settings from a registry key, overridden by the environment. A scratch key under
// HKEY_CURRENT_USER of its own, so that the machine's settings are never touched.
#include "platform/diag/win/LogSettings.h"

#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

namespace platform::diag {
namespace {

// Cleanup deletes the parent kRoot, so the Scanner key below it goes with its values and no empty
// parent key is left behind.
constexpr wchar_t kRoot[] = L"Software\\Morvantix-diag-test";
constexpr wchar_t kScratchKey[] = L"Software\\Morvantix-diag-test\\Scanner";

// Each test starts from an empty scratch key and with the three environment variables unset. The
// environment belongs to the whole process, so a variable left set would leak into the next test.
class LogSettingsTest : public ::testing::Test {
protected:
    // The tree is deleted before it is made, because an aborted run may have left values in it. If
    // the key cannot be created, the fatal assertion keeps the test body from running.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key_.put(), nullptr),
                  ERROR_SUCCESS);
        ClearEnvironment();
    }
    // The handle is closed first: a deleted registry key does not go away until its last open
    // handle is closed.
    void TearDown() override {
        key_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
        ClearEnvironment();
    }
    // A null value removes the variable, which is different from setting it to an empty text.
    static void ClearEnvironment() {
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", nullptr);
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", nullptr);
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", nullptr);
    }
    // Setting a name again replaces its type as well as its data, so a test can turn a text value
    // into a number and back.
    void SetDword(const wchar_t* name, DWORD value) {
        ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    // The size is in bytes and includes the terminating null: "3" is stored as (1 + 1) * 2 = 4
    // bytes.
    void SetText(const wchar_t* name, const std::wstring& value) {
        ::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // The key is opened and the environment read anew on each call, from default settings, so
    // nothing carries over from an earlier Read.
    LogSettings Read() { return ReadLogSettingsFrom(HKEY_CURRENT_USER, kScratchKey); }

    platform::win::UniqueRegKey key_;
};

TEST_F(LogSettingsTest, OffByDefaultWithTheFileInTheCommonApplicationDataFolder) {
    const LogSettings settings = Read();
    EXPECT_EQ(settings.level, Level::Off);
    // MakeLogger returns null for Level::Off before it constructs a file object, so nothing is
    // created on disk here.
    EXPECT_EQ(MakeLogger(settings), nullptr);
    // The default file name is filled in only when the level is not Off, so a level has to be set
    // before the path can be checked.
    SetDword(L"LogLevel", 1);
    wchar_t folder[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)));
    EXPECT_EQ(Read().file, std::wstring(folder) + L"\\Morvantix\\OPOS\\Scanner.log");
}

TEST_F(LogSettingsTest, RegistryValuesAreTakenAndTheEnvironmentOverridesThem) {
    SetDword(L"LogLevel", 2);
    // The accented letter checks that the path stays wide text and is not narrowed to ASCII on the
    // way.
    SetText(L"LogFile", L"C:\\logs\\r\u00e9gistre.log");
    LogSettings settings = Read();
    EXPECT_EQ(settings.level, Level::Info);
    EXPECT_EQ(settings.file, L"C:\\logs\\r\u00e9gistre.log");

    // Only the file override needs this permission; the level is taken from the environment
    // without it.
    SetDword(L"AllowTestOverrides", 1);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", L"3");
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", L"C:\\other\\env.log");
    settings = Read();
    EXPECT_EQ(settings.level, Level::Trace);
    EXPECT_EQ(settings.file, L"C:\\other\\env.log");

    // 0 is a level too: it switches off a log the registry asks for.
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", L"0");
    // Off from the environment is a parsed level, not a missing one, so it replaces each of the
    // registry's levels 1 to 3.
    for (DWORD level : {1, 2, 3}) {
        SetDword(L"LogLevel", level);
        EXPECT_EQ(Read().level, Level::Off) << "registry level " << level;
    }
}

TEST_F(LogSettingsTest, ValuesOfTheWrongTypeOrRangeAreIgnored) {
    // The highest level is 3, so 4 converts to no level and the default Off stays.
    SetDword(L"LogLevel", 4);
    EXPECT_EQ(Read().level, Level::Off);
    SetDword(L"LogLevel", 2);
    // A number where a text belongs counts as no file name. With level 2 in force the empty name
    // is then replaced by the default path.
    SetDword(L"LogFile", 1);
    EXPECT_EQ(Read().file, DefaultLogFile());
    // The digit would be a valid level, but the value is now REG_SZ and only a REG_DWORD is
    // accepted.
    SetText(L"LogLevel", L"3");
    EXPECT_EQ(Read().level, Level::Off);
    SetDword(L"LogLevel", 1);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", L"9");
    // An environment level out of range leaves the registry's 1 in force; it does not fall back to
    // Off.
    EXPECT_EQ(Read().level, Level::Error);
}

TEST_F(LogSettingsTest, LogWireFromTheRegistryOverriddenByTheEnvironmentOffUnlessValid) {
    EXPECT_EQ(Read().wire, WireMode::Off);
    SetDword(L"LogWire", 1);
    EXPECT_EQ(Read().wire, WireMode::Masked);
    SetDword(L"LogWire", 3);
    // The result is the default Off, not the Masked of the previous value, since each read starts
    // afresh.
    EXPECT_EQ(Read().wire, WireMode::Off) << "out of range";
    SetDword(L"LogWire", 2);
    EXPECT_EQ(Read().wire, WireMode::Unmasked);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", L" 0 ");
    // The spaces around the digit are tolerated.
    EXPECT_EQ(Read().wire, WireMode::Off);
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", L"masked");
    EXPECT_EQ(Read().wire, WireMode::Unmasked) << "an environment text that is no digit 0-2 is ignored";
}

TEST_F(LogSettingsTest, TheEnvironmentShowsLabelsOrMovesTheFileOnlyOnATestMachine) {
    SetText(L"LogFile", L"C:\\logs\\admin.log");
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_FILE", L"C:\\other\\env.log");
    struct Case {
        const char* name;
        DWORD registryWire;
        const wchar_t* environmentWire;
        bool allowed;  // AllowTestOverrides 1
        WireMode wire;
        std::wstring file;
        // Refused names are appended with a leading space each, the file before the wire mode
        // because the file is looked at first.
        std::string refused;
    };
    // A refusal needs three things at once: the environment asks for unmasked, the registry has
    // not already chosen it, and overrides are not allowed. In the first case registry 1 gives
    // Masked, the 2 is refused and Masked stays. In the fourth the registry already says 2, so the
    // same request changes nothing and is not listed.
    const Case cases[] = {
        {"unmasked asked for by the environment", 1, L"2", false, WireMode::Masked, L"C:\\logs\\admin.log",
         " MORVANTIX_LOG_FILE MORVANTIX_LOG_WIRE=2"},
        {"the environment turns masking on", 2, L"1", false, WireMode::Masked, L"C:\\logs\\admin.log",
         " MORVANTIX_LOG_FILE"},
        {"the environment turns the wire off", 1, L"0", false, WireMode::Off, L"C:\\logs\\admin.log",
         " MORVANTIX_LOG_FILE"},
        {"unmasked already by the registry", 2, L"2", false, WireMode::Unmasked, L"C:\\logs\\admin.log",
         " MORVANTIX_LOG_FILE"},
        {"a test machine", 0, L"2", true, WireMode::Unmasked, L"C:\\other\\env.log", ""},
    };
    // MORVANTIX_LOG_FILE stays set throughout the loop, which is why it is listed as refused in
    // each case but the last.
    for (const Case& c : cases) {
        SetDword(L"LogLevel", 2);
        SetDword(L"LogWire", c.registryWire);
        SetDword(L"AllowTestOverrides", c.allowed ? 1 : 0);
        ::SetEnvironmentVariableW(L"MORVANTIX_LOG_WIRE", c.environmentWire);
        const LogSettings settings = Read();
        EXPECT_EQ(settings.wire, c.wire) << c.name;
        EXPECT_EQ(settings.file, c.file) << c.name;
        EXPECT_EQ(settings.refusedOverrides, c.refused) << c.name;
    }
    // The level may be set either way from the environment: labels stay masked whatever it is.
    ::SetEnvironmentVariableW(L"MORVANTIX_LOG_LEVEL", L"3");
    EXPECT_EQ(Read().level, Level::Trace);
}

}  // namespace
}  // namespace platform::diag
