// Settings from the machine's key and a device name's key, overridden by the environment. Uses
// scratch keys of its own under HKEY_CURRENT_USER, so that it never disturbs the machine's real
// settings.
#include "settings/ScannerSettings.h"
#include "platform/win/UniqueHandle.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace settings {
namespace {

using platform::hid::HidBackend;
using platform::hid::kDefaultProductId;
using platform::hid::kDefaultVendorId;

// Parent of both other keys, so deleting this one tree removes everything a test wrote.
constexpr wchar_t kScratchRoot[] = L"Software\\Morvantix-settings-test";
constexpr wchar_t kScratchKey[] = L"Software\\Morvantix-settings-test\\Machine";
constexpr wchar_t kDevicesKey[] = L"Software\\Morvantix-settings-test\\Devices";

// Gives each test an empty machine key and an environment without the kit's variables. Tests write
// values through the helpers, then call Read, which runs the same code as the product with the
// scratch keys in place of the real ones.
class ScannerSettingsTest : public ::testing::Test {
protected:
    // Deletes before creating, because a run that was broken off may have left its keys behind.
    // The result is ignored, since the tree is normally absent.
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot);
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key_.put(), nullptr),
                  ERROR_SUCCESS);
        // A null value removes the variable, so settings of the developer's own environment cannot
        // leak into the results.
        for (const wchar_t* name : kVariables) ::SetEnvironmentVariableW(name, nullptr);
    }
    void TearDown() override {
        // The handle is closed before its key is deleted, so no open handle refers to a deleted
        // key.
        key_.reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kScratchRoot);
        // The environment belongs to the whole process, so a variable left set would reach the
        // tests that run next.
        for (const wchar_t* name : kVariables) ::SetEnvironmentVariableW(name, nullptr);
    }
    void SetDword(const wchar_t* name, DWORD value) { SetDword(key_.get(), name, value); }
    void SetText(const wchar_t* name, const std::wstring& value) { SetText(key_.get(), name, value); }
    // The size is in bytes and includes the terminating NUL, as the registry expects for REG_SZ:
    // "SN-1" is stored as 10 bytes.
    static void SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    static void SetDword(HKEY key, const wchar_t* name, DWORD value) {
        ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    // Creates the key or opens it when it exists, so a second call with the same name sees the
    // values of the first. Missing parent keys are created too, which is how a name with a
    // backslash gives a nested key. The caller owns the returned handle.
    platform::win::UniqueRegKey DeviceKey(const std::wstring& name) {
        platform::win::UniqueRegKey key;
        const std::wstring path = std::wstring(kDevicesKey) + L"\\" + name;
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // An empty name skips the device names' keys, leaving the machine's key and the environment.
    ScannerSettings Read(std::wstring_view deviceName = {}) {
        return ReadScannerSettingsFrom(HKEY_CURRENT_USER, kScratchKey, kDevicesKey, deviceName);
    }

    // The variables the reader consults. A new one must be added here as well, or it would survive
    // from one test to the next.
    static constexpr const wchar_t* kVariables[] = {L"MORVANTIX_VENDOR_ID", L"MORVANTIX_PRODUCT_ID",
                                                    L"MORVANTIX_HID_BACKEND", L"MORVANTIX_SERIAL_NUMBER",
                                                    L"MORVANTIX_DEVICE_PATH"};
    platform::win::UniqueRegKey key_;
};

TEST_F(ScannerSettingsTest, DefaultsWithoutKeyOrValues) {
    // Neither the machine's key nor a key for "Scanner" exists, so both opens fail and the
    // defaults must remain.
    ScannerSettings settings =
        ReadScannerSettingsFrom(HKEY_CURRENT_USER, L"Software\\Morvantix-settings-test\\Absent", kDevicesKey, L"Scanner");
    EXPECT_EQ(settings.vendorId, kDefaultVendorId);
    EXPECT_EQ(settings.productId, kDefaultProductId);
    EXPECT_EQ(settings.backend, HidBackend::System);
    EXPECT_TRUE(settings.serialNumber.empty());
    EXPECT_TRUE(settings.devicePath.empty());
    // This time the machine's key exists but holds no values, which must come to the same result.
    settings = Read();
    EXPECT_EQ(settings.vendorId, kDefaultVendorId);
}

// Each value comes from the nearest source that sets it usably: the environment, the device
// name's own key, the machine's key, the default. Device names never read each other's keys.
TEST_F(ScannerSettingsTest, ADeviceNamesKeyOverridesTheMachinesValueByValue) {
    // The two IDs differ from the defaults, so a value that was not read cannot pass for one that
    // was.
    SetDword(L"VendorId", 0xBEEF);
    SetDword(L"ProductId", 0x00C2);
    SetText(L"SerialNumber", L"MACHINE-1");
    // Sets no VendorId, so that one has to come through from the machine's key while the others
    // are replaced.
    platform::win::UniqueRegKey counter = DeviceKey(L"Counter");
    SetDword(counter.get(), L"ProductId", 0x00C3);
    SetText(counter.get(), L"SerialNumber", L"SN-COUNTER");
    SetText(counter.get(), L"DevicePath", L"\\\\?\\hid#vid_beef&pid_00c3#1&aa");
    SetText(counter.get(), L"HidBackend", L"bogus");  // unusable: the machine's decides
    platform::win::UniqueRegKey handheld = DeviceKey(L"Handheld");
    SetText(handheld.get(), L"SerialNumber", L"");  // empty: not set here

    ScannerSettings settings = Read(L"Counter");
    // Inherited from the machine's key, while the product ID next to it is the device name's own:
    // sources are merged value by value, not key by key.
    EXPECT_EQ(settings.vendorId, 0xBEEF);
    EXPECT_EQ(settings.productId, 0x00C3);
    EXPECT_EQ(settings.serialNumber, L"SN-COUNTER");
    EXPECT_EQ(settings.devicePath, L"\\\\?\\hid#vid_beef&pid_00c3#1&aa");
    EXPECT_EQ(settings.backend, HidBackend::System);

    // The empty serial number does not erase the machine's, and the path set for "Counter" must
    // not appear here.
    settings = Read(L"Handheld");
    EXPECT_EQ(settings.productId, 0x00C2);
    EXPECT_EQ(settings.serialNumber, L"MACHINE-1");
    EXPECT_TRUE(settings.devicePath.empty());

    // A name without a key is an ordinary case: the machine's values apply and the name is not
    // flagged as unusable.
    settings = Read(L"NoKeyOfItsOwn");
    EXPECT_EQ(settings.productId, 0x00C2);
    EXPECT_FALSE(settings.deviceNameUnusable);

    ::SetEnvironmentVariableW(L"MORVANTIX_SERIAL_NUMBER", L"SN-ENV");
    ::SetEnvironmentVariableW(L"MORVANTIX_PRODUCT_ID", L"00c4");
    // The settings are read afresh on each call, so the variables set just before take effect.
    // They win over the device name's key, and "00c4" is read as hexadecimal without needing a
    // prefix.
    settings = Read(L"Counter");
    EXPECT_EQ(settings.serialNumber, L"SN-ENV");
    EXPECT_EQ(settings.productId, 0x00C4);
}

// A name that would reach into another key reads the machine's settings alone, and says so.
TEST_F(ScannerSettingsTest, ADeviceNameWithABackslashReadsOnlyTheMachinesKey) {
    SetDword(L"ProductId", 0x00C2);
    // The nested key really exists with a product ID of its own. If the name were simply appended
    // to the path, the read would find 0x00C9 rather than 0x00C2.
    platform::win::UniqueRegKey nested = DeviceKey(L"Outer\\Inner");
    SetDword(nested.get(), L"ProductId", 0x00C9);
    const ScannerSettings settings = Read(L"Outer\\Inner");
    EXPECT_EQ(settings.productId, 0x00C2);
    EXPECT_TRUE(settings.deviceNameUnusable);
}

// One value from the machine's key, perhaps overridden by the environment: the nearest source
// whose value is usable (right type, in range, known) decides, else the default.
struct SourceCase {
    const char* name;
    const wchar_t* value;        // the registry value's name
    DWORD registryType;          // REG_DWORD or REG_SZ; REG_NONE: not set
    DWORD dword;                 // as REG_DWORD
    const wchar_t* text;         // as REG_SZ
    const wchar_t* environment;  // nullptr: not set
    // Kept as long so that IDs and the backend enumeration fit in one table.
    long expected;               // vendor ID, product ID or HidBackend, as read
};

std::ostream& operator<<(std::ostream& os, const SourceCase& c) { return os << c.name; }

// Picks the one setting a case is about by its registry name; a name other than the two IDs means
// the backend.
long Taken(const std::wstring& value, const ScannerSettings& settings) {
    if (value == L"VendorId") return settings.vendorId;
    if (value == L"ProductId") return settings.productId;
    return static_cast<long>(settings.backend);
}

class ValueSource : public ScannerSettingsTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ValueSource, TheNearestUsableSourceDecides) {
    const SourceCase& c = GetParam();
    // The type is chosen by the case and not by the value, which allows a VendorId to be stored as
    // text on purpose.
    if (c.registryType == REG_DWORD) SetDword(c.value, c.dword);
    if (c.registryType == REG_SZ) SetText(c.value, c.text);
    // Comparing through std::wstring compares the characters; two plain wchar_t pointers would
    // compare addresses.
    const std::wstring variable = std::wstring(L"VendorId") == c.value    ? L"MORVANTIX_VENDOR_ID"
                                  : std::wstring(L"ProductId") == c.value ? L"MORVANTIX_PRODUCT_ID"
                                                                          : L"MORVANTIX_HID_BACKEND";
    ::SetEnvironmentVariableW(variable.c_str(), c.environment);
    // A null environment entry removed the variable just before, so the registry or the default
    // decides in those cases.
    EXPECT_EQ(Taken(c.value, Read()), c.expected);
}

constexpr long kVirtual = static_cast<long>(HidBackend::Virtual);
constexpr long kSystem = static_cast<long>(HidBackend::System);

// The ID limits are tested on both sides: 0xFFFF is taken, 0x10000 is ignored. The environment
// text "10000" is hexadecimal too, hence 65536 and out of range. An unusable environment value
// gives way to the registry, as "not hex" does to 0x00C2. The last case needs no allowance, since
// only a switch to virtual is restricted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueSource,
    ::testing::Values(
        SourceCase{"VendorIdFromTheRegistry", L"VendorId", REG_DWORD, 0xBEEF, nullptr, nullptr, 0xBEEF},
        SourceCase{"VendorIdOfTheWrongType", L"VendorId", REG_SZ, 0, L"BEEF", nullptr, kDefaultVendorId},
        SourceCase{"VendorIdFromTheEnvironment", L"VendorId", REG_DWORD, 0xBEEF, nullptr, L"0xa3a9", 0xA3A9},
        SourceCase{"ProductIdAtItsLargest", L"ProductId", REG_DWORD, 0xFFFF, nullptr, nullptr, 0xFFFF},
        SourceCase{"ProductIdOutOfRange", L"ProductId", REG_DWORD, 0x10000, nullptr, nullptr, kDefaultProductId},
        SourceCase{"ProductIdFromAnEnvironmentThatIsNoHex", L"ProductId", REG_DWORD, 0x00C2, nullptr, L"not hex",
                   0x00C2},
        SourceCase{"ProductIdFromAnEnvironmentOutOfRange", L"ProductId", REG_NONE, 0, nullptr, L"10000",
                   kDefaultProductId},
        SourceCase{"BackendFromTheRegistryLetterCaseAside", L"HidBackend", REG_SZ, 0, L"Virtual", nullptr, kVirtual},
        SourceCase{"BackendUnknown", L"HidBackend", REG_SZ, 0, L"usb", nullptr, kSystem},
        SourceCase{"BackendFromTheEnvironment", L"HidBackend", REG_SZ, 0, L"virtual", L"SYSTEM", kSystem}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// A SerialNumber or DevicePath that is there but unusable is not passed over (the claim would
// take any scanner): it is reported, unless a source further down sets the value usably.
TEST_F(ScannerSettingsTest, UnusableSerialNumberOrDevicePathIsReportedNotPassedOver) {
    // One value written to a device name's key, with the exact message expected; an empty message
    // means that the value must be taken as it is.
    struct Case {
        const char* name;
        const wchar_t* value;
        std::wstring text;  // REG_SZ, when value names one
        DWORD number;       // REG_DWORD otherwise
        std::string unusable;
    };
    // One character over the limit of 126; the case of the longest serial drops one character from
    // it and must be accepted.
    const std::wstring tooLongSerial(127, L'S');
    // Also one over its limit, which is 32767 characters.
    const std::wstring tooLongPath(32768, L'p');
    const Case cases[] = {
        {"usable", L"SerialNumber", L"SN-1", 0, ""},
        {"wrong type", L"SerialNumber", {}, 7, "SerialNumber in the device name's key: not of type REG_SZ"},
        {"empty: not set, as the package writes it", L"DevicePath", L"", 0, ""},
        {"serial too long", L"SerialNumber", tooLongSerial, 0,
         "SerialNumber in the device name's key: longer than 126 characters"},
        {"longest serial", L"SerialNumber", tooLongSerial.substr(1), 0, ""},
        {"path too long", L"DevicePath", tooLongPath, 0,
         "DevicePath in the device name's key: longer than 32767 characters"},
    };
    for (const Case& c : cases) {
        // Each round reopens the same key, so both values are deleted first. Otherwise an unusable
        // value from an earlier case would be reported in a later one.
        platform::win::UniqueRegKey device = DeviceKey(L"Lane");
        ::RegDeleteValueW(device.get(), L"SerialNumber");
        ::RegDeleteValueW(device.get(), L"DevicePath");
        // This case alone needs a REG_DWORD, so it is recognised by its name; renaming it in the
        // table would store its empty text instead.
        if (c.name == std::string("wrong type")) {
            SetDword(device.get(), c.value, c.number);
        } else {
            SetText(device.get(), c.value, c.text);
        }
        ScannerSettings settings = Read(L"Lane");
        EXPECT_EQ(settings.unusable, c.unusable) << c.name;
        if (c.unusable.empty()) {
            // Also covers the empty path, where the setting read has to equal the empty text that
            // was stored.
            EXPECT_EQ(std::wstring(c.value) == L"SerialNumber" ? settings.serialNumber : settings.devicePath, c.text)
                << c.name;
        }
    }
    // The machine's unusable value gives way to the device name's usable one, and the
    // environment's to both.
    SetDword(L"SerialNumber", 1);
    // Still holds the overlong path of the last case, which is removed before the serial number is
    // set to a usable text.
    platform::win::UniqueRegKey device = DeviceKey(L"Lane");
    ::RegDeleteValueW(device.get(), L"DevicePath");
    SetText(device.get(), L"SerialNumber", L"SN-LANE");
    // A usable value clears the report left by the machine's key, which is read first.
    EXPECT_EQ(Read(L"Lane").unusable, "");
    // "Other" has no key of its own, so nothing replaces the machine's bad serial number and the
    // message names that source.
    EXPECT_EQ(Read(L"Other").unusable, "SerialNumber in the machine's key: not of type REG_SZ");
    SetDword(device.get(), L"DevicePath", 1);
    ::SetEnvironmentVariableW(L"MORVANTIX_DEVICE_PATH", L"\\\\?\\hid#vid_1a2b&pid_0001#1&aa");
    // The path stored with the wrong type is now replaced by the environment's, while the serial
    // number remains usable.
    EXPECT_EQ(Read(L"Lane").unusable, "");
    ::SetEnvironmentVariableW(L"MORVANTIX_SERIAL_NUMBER", tooLongSerial.c_str());
    // The rule works in the other direction too: an unusable value in the environment is reported
    // although the device name's key holds a usable serial number.
    EXPECT_EQ(Read(L"Lane").unusable, "SerialNumber in MORVANTIX_SERIAL_NUMBER: longer than 126 characters");
}

// The allowance is text so that one field can express absent, a number and a value of the wrong
// type.
struct OverrideCase {
    const char* name;
    const wchar_t* allowance;  // AllowTestOverrides as REG_DWORD 0/1/2, "text" as REG_SZ, nullptr absent
    const wchar_t* registryBackend;
    const wchar_t* environment;
    HidBackend backend;
    // True only where the environment asked for virtual and was turned down; the backend then
    // stays as the registry or the default left it.
    bool refused;
};

class BackendOverride : public ScannerSettingsTest, public ::testing::WithParamInterface<OverrideCase> {};

// Only the machine's key switches on the virtual backend, itself or by allowing the environment
// to; the environment may always go back to the system's devices.
TEST_P(BackendOverride, VirtualFromTheEnvironmentOnlyWhereTheMachineAllowsIt) {
    const OverrideCase& c = GetParam();
    // Stores "1" as REG_SZ, the right digit in the wrong type. This branch has to come first,
    // because stoul throws on text that is no number.
    if (c.allowance && std::wstring(c.allowance) == L"text")
        SetText(L"AllowTestOverrides", L"1");
    else if (c.allowance)
        SetDword(L"AllowTestOverrides", static_cast<DWORD>(std::stoul(c.allowance)));
    if (c.registryBackend) SetText(L"HidBackend", c.registryBackend);
    ::SetEnvironmentVariableW(L"MORVANTIX_HID_BACKEND", c.environment);
    // Read without a device name, so the machine's key is the only registry source in these cases.
    const ScannerSettings settings = Read();
    EXPECT_EQ(settings.backend, c.backend);
    EXPECT_EQ(settings.refusedVirtualOverride, c.refused);
}

// Exactly the REG_DWORD 1 allows the switch; 0, 2 and the text "1" are all refused. A virtual
// backend in the machine's key needs no allowance. In the last case the environment asks for
// system, which is applied without one and is not counted as refused.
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
}  // namespace settings
