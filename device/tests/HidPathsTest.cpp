/*
 * Checks the string functions that tie USB vendor and product IDs to Windows device paths; no
 * device is opened. Tables of cases run each function on literal paths and compare the result with
 * a literal one. The wide-character functions serve to match interface paths against an ID pair or
 * a configured path. The narrow ones turn an interface path into an instance ID, which is then
 * searched for an ID pair.
 */
#include <gtest/gtest.h>

#include "device/HidPaths.h"

using namespace UsbDevice;

namespace {

TEST(HidPaths, FiltersAreSeventeenCharactersOfUpperCaseHex) {
    // 0xc is padded to 000C, so the length stays fixed: 4 + 4 + 1 + 4 + 4 = 17 characters.
    EXPECT_EQ(DiscoveryFilter(0x1a2b, 0xc), L"vid_1A2B&pid_000C");
    EXPECT_EQ(MonitorFilter(0x1a2b, 0xc), "VID_1A2B&PID_000C");
    EXPECT_EQ(DiscoveryFilter(0xFFFF, 0).size(), 17u);
}

struct FilterCase {
    // Becomes the suffix of the generated test name, so it must be unique in its suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::wstring path;
    bool matches;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case's name rather
// than raw bytes.
std::ostream& operator<<(std::ostream& os, const FilterCase& c) { return os << c.name; }

class DiscoveryMatch : public ::testing::TestWithParam<FilterCase> {};

// Windows writes interface paths in lower case; a hexadecimal letter in either ID must still match.
TEST_P(DiscoveryMatch, IgnoresLetterCase) {
    EXPECT_EQ(PathContainsFilter(GetParam().path, DiscoveryFilter(0x1A2B, 0x00CD)), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DiscoveryMatch,
    ::testing::Values(
        FilterCase{"lower_case", L"\\\\?\\hid#vid_1a2b&pid_00cd#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", true},
        FilterCase{"upper_case", L"\\\\?\\HID#VID_1A2B&PID_00CD#7&1&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", true},
        FilterCase{"mixed_case", L"\\\\?\\hid#Vid_1A2b&Pid_00cD#x", true},
        FilterCase{"other_product", L"\\\\?\\hid#vid_1a2b&pid_00ce#x", false},
        FilterCase{"other_vendor", L"\\\\?\\hid#vid_1a2c&pid_00cd#x", false},
        FilterCase{"empty", L"", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct InstanceCase {
    const char* name;
    std::string path;
    std::optional<std::string> instanceId;
};
std::ostream& operator<<(std::ostream& os, const InstanceCase& c) { return os << c.name; }

class MonitorInstanceId : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(MonitorInstanceId, ComesFromTheInterfacePath) {
    EXPECT_EQ(InstanceIdFromInterfacePath(GetParam().path), GetParam().instanceId);
}

// In the first case the prefix and the final #{...} part go, the remaining '#' become backslashes
// and the letters become upper case. Without a '#' there is nothing to cut, so storage gives
// STORAGE.
INSTANTIATE_TEST_SUITE_P(
    Paths, MonitorInstanceId,
    ::testing::Values(
        InstanceCase{"hid_interface", "\\\\?\\hid#vid_1a2b&pid_00cd#7&abc&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                     "HID\\VID_1A2B&PID_00CD\\7&ABC&0&0000"},
        InstanceCase{"no_prefix", "hid#vid_1a2b&pid_00cd#7&abc#{x}", std::nullopt},
        InstanceCase{"no_hash", "\\\\?\\storage", "STORAGE"},
        InstanceCase{"prefix_only", "\\\\?\\", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HidPaths, EnumeratorAndMonitorFilterOnAnInstanceId) {
    const std::string id = *InstanceIdFromInterfacePath("\\\\?\\hid#vid_1a2b&pid_00cd#1#{c}");
    EXPECT_EQ(EnumeratorOf(id), "HID");
    // find is case-sensitive, so this holds only because both the instance ID and the filter are
    // in upper case.
    EXPECT_NE(id.find(MonitorFilter(0x1A2B, 0xCD)), std::string::npos);
    EXPECT_EQ(id.find(MonitorFilter(0x1A2B, 0xCE)), std::string::npos);
    // An ID without a backslash is its own enumerator.
    EXPECT_EQ(EnumeratorOf("ROOT"), "ROOT");
}

}  // namespace

namespace {

// A configured path may be written in either case, whole or cut at a separator; a notice's path
// may be spelt in another case than enumeration gave.
TEST(HidPaths, ConfiguredPathsPickWholeTokensInAnyCaseAndNoticesIgnoreLetterCase) {
    const std::wstring found = L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    // Differs from found only in its last token, 2f3a9c against 2f3a, so a plain prefix comparison
    // would confuse the two.
    const std::wstring longer = L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a9c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    struct Case {
        const wchar_t* configured;
        bool picksFound;
        bool picksLonger;
    };
    const Case cases[] = {
        {L"", true, true},
        {L"\\\\?\\HID#VID_1A2B&PID_0001#7&2F3A", true, false},  // followed by '&' in found alone
        {L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a&", true, false},  // ends with a separator
        {L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a9c", false, true},
        {L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3", false, false},  // ends inside a token
        {L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3b", false, false},
        {L"\\\\?\\hid#vid_1a2b&pid_0001#", true, true},
        {L"\\\\?\\HID", true, true},  // every HID path goes on with '#' there
    };
    for (const Case& c : cases) {
        // The index comes from the element's address, so c must stay a reference into cases.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(DevicePathPicks(found, c.configured), c.picksFound);
        EXPECT_EQ(DevicePathPicks(longer, c.configured), c.picksLonger);
    }
    EXPECT_TRUE(DevicePathPicks(found, found));
    // The path comes first and the configured text second: a path shorter than the configured text
    // is not picked.
    EXPECT_FALSE(DevicePathPicks(L"\\\\?\\hid", found));

    EXPECT_TRUE(SameDevicePath("\\\\?\\hid#vid_1a2b&pid_0001#1&aa", "\\\\?\\HID#VID_1A2B&PID_0001#1&AA"));
    // Here the whole strings must agree: a longer path with the same beginning is another device.
    EXPECT_FALSE(SameDevicePath("\\\\?\\hid#vid_1a2b&pid_0001#1&aa", "\\\\?\\hid#vid_1a2b&pid_0001#1&aa0"));
    EXPECT_FALSE(SameDevicePath("\\\\?\\hid#vid_1a2b&pid_0001#1&aa", "\\\\?\\hid#vid_1a2b&pid_0001#1&ab"));
}

}  // namespace
