// Settings from a registry key, overridden by the environment. Uses a scratch key of its own
// under HKEY_CURRENT_USER, so that it never disturbs the machine's real settings.
#include "platform/hid/HidSettings.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::hid {
namespace {

// Lies one level below the key that SetUp and TearDown delete, so removing that parent takes this
// key and its values along.
constexpr wchar_t kScratchKey[] = L"Software\\Morvantix-h3a-test\\Scanner";

// Gives each test an empty scratch key and an environment without the three variables. Tests write
// values through key_, while Read() finds the same key again by its path, as a real caller would.
class HidSettingsRegistryTest : public ::testing::Test {
protected:
    // Deletes before it creates, so values left by a run that was stopped before TearDown can't
    // leak into this one.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Morvantix-h3a-test");
        // A fatal failure here makes gtest skip the test body, so no test writes through an empty
        // key_.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key_.put(), nullptr),
                  ERROR_SUCCESS);
        // A null value removes the variable from this process. Without this, a variable inherited
        // from the shell would override the registry values under test.
        for (const wchar_t* name : kVariables) ::SetEnvironmentVariableW(name, nullptr);
    }
    void TearDown() override {
        // The handle is closed before the tree is deleted, because Windows only marks a key for
        // deletion while a handle to it is still open.
        key_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Morvantix-h3a-test");
        for (const wchar_t* name : kVariables) ::SetEnvironmentVariableW(name, nullptr);
    }
    void SetDword(const wchar_t* name, DWORD value) {
        ::RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    // The byte count includes the terminating null, as REG_SZ data should: "Virtual" has 7
    // characters, so (7 + 1) * 2 = 16 bytes are written.
    void SetText(const wchar_t* name, const std::wstring& value) {
        ::RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    HidSettings Read() { return ReadHidSettingsFrom(HKEY_CURRENT_USER, kScratchKey); }

    static constexpr const wchar_t* kVariables[] = {L"MORVANTIX_VENDOR_ID", L"MORVANTIX_PRODUCT_ID",
                                                    L"MORVANTIX_HID_BACKEND"};
    platform::win::UniqueRegKey key_;
};

TEST_F(HidSettingsRegistryTest, DefaultsWithoutKeyOrValues) {
    // Two ways to have no settings are checked: here the key itself is absent, and below the
    // scratch key exists but holds no values.
    HidSettings settings = ReadHidSettingsFrom(HKEY_CURRENT_USER, L"Software\\Morvantix-h3a-test\\Absent");
    EXPECT_EQ(settings.vendorId, kDefaultVendorId);
    EXPECT_EQ(settings.productId, kDefaultProductId);
    EXPECT_EQ(settings.backend, HidBackend::System);
    settings = Read();
    EXPECT_EQ(settings.vendorId, kDefaultVendorId);
}

TEST_F(HidSettingsRegistryTest, RegistryValuesAreTaken) {
    SetDword(L"VendorId", 0xBEEF);
    SetDword(L"ProductId", 0x00C2);
    // No AllowTestOverrides is written in this test: a virtual backend named by the key itself
    // needs no further permission.
    SetText(L"HidBackend", L"Virtual");
    const HidSettings settings = Read();
    EXPECT_EQ(settings.vendorId, 0xBEEF);
    EXPECT_EQ(settings.productId, 0x00C2);
    EXPECT_EQ(settings.backend, HidBackend::Virtual);
}

TEST_F(HidSettingsRegistryTest, UnusableRegistryValuesAreIgnored) {
    SetText(L"VendorId", L"BEEF");   // wrong type
    // 0x10000 is one more than 16 bits can hold. Cutting it down would give 0x0000, which differs
    // from the default 0x0001, so the check below would notice.
    SetDword(L"ProductId", 0x10000);  // out of range
    SetText(L"HidBackend", L"usb");
    const HidSettings settings = Read();
    EXPECT_EQ(settings.vendorId, kDefaultVendorId);
    EXPECT_EQ(settings.productId, kDefaultProductId);
    EXPECT_EQ(settings.backend, HidBackend::System);
}

TEST_F(HidSettingsRegistryTest, EnvironmentOverridesRegistryWhenUsable) {
    SetDword(L"VendorId", 0xBEEF);
    SetDword(L"ProductId", 0x00C2);
    SetText(L"HidBackend", L"virtual");
    ::SetEnvironmentVariableW(L"MORVANTIX_VENDOR_ID", L"0xa3a9");
    ::SetEnvironmentVariableW(L"MORVANTIX_PRODUCT_ID", L"not hex");
    ::SetEnvironmentVariableW(L"MORVANTIX_HID_BACKEND", L"SYSTEM");
    const HidSettings settings = Read();
    // Each setting is decided on its own. The usable vendor variable wins, the product variable
    // that isn't hex leaves the registry's 0x00C2 in place, and "SYSTEM" replaces the registry's
    // virtual backend in spite of its capitals.
    EXPECT_EQ(settings.vendorId, 0xA3A9);
    EXPECT_EQ(settings.productId, 0x00C2);
    EXPECT_EQ(settings.backend, HidBackend::System);
}

struct OverrideCase {
    const char* name;
    const wchar_t* allowance;  // AllowTestOverrides as REG_DWORD 0/1/2, "text" as REG_SZ, nullptr absent
    const wchar_t* registryBackend;
    // nullptr leaves the variable unset, since SetEnvironmentVariableW removes a variable when it
    // is given a null value.
    const wchar_t* environment;
    HidBackend backend;
    // Expected only where the environment asks for the virtual backend and is turned down, so that
    // falling back to the system backend can be told from having chosen it.
    bool refused;
};

// Takes the parameter through WithParamInterface because the registry fixture already derives from
// ::testing::Test, and TestWithParam would bring in that base a second time.
class BackendOverride : public HidSettingsRegistryTest, public ::testing::WithParamInterface<OverrideCase> {};

// Only the machine's key switches on the virtual backend, itself or by allowing the environment
// to; the environment may always go back to the system's devices.
TEST_P(BackendOverride, VirtualFromTheEnvironmentOnlyWhereTheMachineAllowsIt) {
    const OverrideCase& c = GetParam();
    // "text" has to be picked out first, since std::stoul throws on it. It stores the string "1",
    // so what is refused there is the value's type and not its content.
    if (c.allowance && std::wstring(c.allowance) == L"text")
        SetText(L"AllowTestOverrides", L"1");
    else if (c.allowance)
        SetDword(L"AllowTestOverrides", static_cast<DWORD>(std::stoul(c.allowance)));
    if (c.registryBackend) SetText(L"HidBackend", c.registryBackend);
    ::SetEnvironmentVariableW(L"MORVANTIX_HID_BACKEND", c.environment);
    const HidSettings settings = Read();
    EXPECT_EQ(settings.backend, c.backend);
    EXPECT_EQ(settings.refusedVirtualOverride, c.refused);
}

// The first field becomes the end of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackendOverride,
    ::testing::Values(OverrideCase{"NotAllowed", nullptr, nullptr, L"virtual", HidBackend::System, true},
                      OverrideCase{"AllowedWithOne", L"1", nullptr, L"virtual", HidBackend::Virtual, false},
                      OverrideCase{"ZeroDoesNotAllow", L"0", nullptr, L"virtual", HidBackend::System, true},
                      OverrideCase{"TwoDoesNotAllow", L"2", nullptr, L"virtual", HidBackend::System, true},
                      OverrideCase{"TextDoesNotAllow", L"text", nullptr, L"virtual", HidBackend::System, true},
                      OverrideCase{"MachineKeyItself", nullptr, L"virtual", nullptr, HidBackend::Virtual, false},
                      OverrideCase{"BackToTheSystemAlways", nullptr, L"virtual", L"system", HidBackend::System,
                                   false}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::hid
