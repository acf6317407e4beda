/*
 * Checks, as tables of input and expected result, how the installation command line selects
 * per-user mode and how a help directory is cut out of a help file path. Each table row runs as a
 * test of its own.
 */
#include "platform/com/InstallOptions.h"

#include <gtest/gtest.h>

namespace platform::com {
namespace {

struct CommandLineCase {
    const wchar_t* commandLine;
    bool perUser;
};

class PerUserCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(PerUserCommandLineTest, OnlyUserInAnyCaseAsksForPerUser) {
    EXPECT_EQ(IsPerUserCommandLine(GetParam().commandLine), GetParam().perUser);
}

// The whole text has to match: a shorter or longer word fails, and so does a space before or after
// it, since nothing is trimmed. A null command line means machine-wide.
INSTANTIATE_TEST_SUITE_P(Cases, PerUserCommandLineTest,
                         testing::Values(CommandLineCase{L"user", true}, CommandLineCase{L"USER", true},
                                         CommandLineCase{L"uSeR", true}, CommandLineCase{nullptr, false},
                                         CommandLineCase{L"", false}, CommandLineCase{L"use", false},
                                         CommandLineCase{L"users", false}, CommandLineCase{L"user ", false},
                                         CommandLineCase{L" user", false}, CommandLineCase{L"machine", false}));

struct HelpFileCase {
    const wchar_t* helpFile;
    const wchar_t* directory;
};

class HelpDirectoryTest : public testing::TestWithParam<HelpFileCase> {};

TEST_P(HelpDirectoryTest, IsThePathUpToTheLastSeparator) {
    EXPECT_EQ(HelpDirectoryOf(GetParam().helpFile), GetParam().directory);
}

// Backslash, slash and colon all count as separators, and the last one stays in the result:
// "C:\a/b:c" gives "C:\a/b:". Without a separator the directory is empty, which
// RegisterTypeLibrary passes on as null.
INSTANTIATE_TEST_SUITE_P(Cases, HelpDirectoryTest,
                         testing::Values(HelpFileCase{L"C:\\Kit\\help\\kit.chm", L"C:\\Kit\\help\\"},
                                         HelpFileCase{L"C:/Kit/kit.chm", L"C:/Kit/"},
                                         HelpFileCase{L"C:kit.chm", L"C:"}, HelpFileCase{L"kit.chm", L""},
                                         HelpFileCase{L"", L""}, HelpFileCase{L"C:\\a/b:c", L"C:\\a/b:"}));

}  // namespace
}  // namespace platform::com
