/*
 * Pins down the text rules for device interface paths: how IDs and an instance are put together,
 * how a path is turned back into an instance ID, and which instances are acceptable. The rules
 * depend on each other, because a path is split at its # signs and an instance containing one
 * would move the split.
 */
#include "platform/hid/VirtualDevicePath.h"

#include <gtest/gtest.h>

namespace platform::hid {
namespace {

TEST(VirtualDevicePathTest, PathIsWrittenAsWindowsWritesHidInterfaces) {
    EXPECT_EQ(MakeHidInterfacePath(0x1A2B, 0x0001, L"7&2F3A&0&0000", PathCase::Lower),
              L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(MakeHidInterfacePath(0xBEEF, 0x00C1, L"x", PathCase::Upper),
              L"\\\\?\\HID#VID_BEEF&PID_00C1#X#{4D1E55B2-F16F-11CF-88CB-001111000030}");
}

TEST(VirtualDevicePathTest, InstanceIdIsTheUpperCaseMiddleWithBackslashes) {
    EXPECT_EQ(InstanceIdFromInterfacePath(
                  L"\\\\?\\hid#vid_1a2b&pid_0001#7&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"),
              L"HID\\VID_1A2B&PID_0001\\7&2F3A&0&0000");
    EXPECT_EQ(InstanceIdFromInterfacePath(L"hid#vid_1a2b#x#{g}"), L"");  // no \\?\ prefix
    EXPECT_EQ(InstanceIdFromInterfacePath(L"\\\\?\\nohash"), L"");
    // The # follows the prefix directly, so there is no middle part to turn into an ID.
    EXPECT_EQ(InstanceIdFromInterfacePath(L"\\\\?\\#{g}"), L"");
}

TEST(VirtualDevicePathTest, InstanceMayNotChangeHowThePathSplits) {
    EXPECT_TRUE(IsValidInstance(L"7&2f3a&0&0000"));
    // Length is no concern of this check; publishing a device applies a limit of its own.
    EXPECT_TRUE(IsValidInstance(std::wstring(300, L'a')));
    for (const wchar_t* bad : {L"", L"a#b", L"a\\b", L"a/b", L"a b", L"{x}", L"a\tb", L"\u00e9"}) {
        // Prints the first character's code, which stays readable for a tab or a non-ASCII letter
        // and is 0 for the empty string.
        EXPECT_FALSE(IsValidInstance(bad)) << static_cast<int>(bad[0]);
    }
}

TEST(VirtualDevicePathTest, CaseFoldingTouchesAsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoringCase(L"VID_1A2B&x", L"vid_1a2b&X"));
    EXPECT_FALSE(EqualsIgnoringCase(L"vid_1a2b", L"vid_1a2c"));
    EXPECT_FALSE(EqualsIgnoringCase(L"abc", L"abcd"));
    EXPECT_EQ(AsciiUpper(L"a\u00e9z"), L"A\u00e9Z");
}

}  // namespace
}  // namespace platform::hid
