// The log folder's owner and access list judged as data: what the kit makes is accepted, and each
// way a standard user could take the folder over is refused.
#include "platform/diag/LogFolderPolicy.h"

#include <gtest/gtest.h>

namespace platform::diag {
namespace {

constexpr char kSelf[] = "S-1-5-21-1-2-3-1001";   // the account that logs
constexpr char kOther[] = "S-1-5-21-1-2-3-1002";  // a cashier's account
constexpr char kUsers[] = "S-1-5-32-545";
constexpr char kEveryone[] = "S-1-1-0";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kAdministrators[] = "S-1-5-32-544";

// What kLogFolderSddl makes, as Windows reports it back.
std::vector<AccessEntry> KitAccessList() {
    return {{true, false, kSystem, 0x1F01FF},          {true, false, kAdministrators, 0x1F01FF},
            {true, false, kUsers, 0x1200AB},           {true, true, kUsers, 0x13008D},
            {true, true, "S-1-3-4", 0x13008D}};
}

FolderSecurity KitFolder() { return {false, kAdministrators, true, KitAccessList()}; }

struct FolderCase {
    const char* name;
    FolderSecurity folder;
    FolderVerdict verdict;
};

FolderSecurity With(AccessEntry extra) {
    FolderSecurity folder = KitFolder();
    folder.accessList.push_back(std::move(extra));
    return folder;
}

FolderSecurity OwnedBy(const char* owner) {
    FolderSecurity folder = KitFolder();
    folder.owner = owner;
    return folder;
}

class JudgeLogFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(JudgeLogFolderTest, Verdict) {
    EXPECT_EQ(JudgeLogFolder(GetParam().folder, kSelf), GetParam().verdict) << Describe(GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, JudgeLogFolderTest,
    ::testing::Values(
        FolderCase{"TheKitsOwn", KitFolder(), FolderVerdict::Safe},
        FolderCase{"OwnedBySystem", OwnedBy(kSystem), FolderVerdict::Safe},
        FolderCase{"OwnedByTheLoggingAccount", OwnedBy(kSelf), FolderVerdict::Safe},
        FolderCase{"OwnedByAnotherUser", OwnedBy(kOther), FolderVerdict::OwnerNotTrusted},
        FolderCase{"ALink", FolderSecurity{true, kAdministrators, true, KitAccessList()}, FolderVerdict::IsLink},
        FolderCase{"NullAccessList", FolderSecurity{false, kAdministrators, false, {}}, FolderVerdict::NoAccessList},
        FolderCase{"UsersMayDeleteIt", With({true, false, kUsers, 0x00010000}), FolderVerdict::OthersMayReplace},
        FolderCase{"UsersMayDeleteWhatIsInIt", With({true, false, kUsers, 0x00000040}), FolderVerdict::OthersMayReplace},
        FolderCase{"EveryoneMayChangeItsAccessList", With({true, false, kEveryone, 0x00040000}),
                   FolderVerdict::OthersMayReplace},
        FolderCase{"AUserMayTakeOwnership", With({true, false, kOther, 0x00080000}), FolderVerdict::OthersMayReplace},
        FolderCase{"UsersHaveGenericAll", With({true, false, kUsers, 0x10000000}), FolderVerdict::OthersMayReplace},
        // What only reaches the files made inside, and what only takes rights away, does not count.
        FolderCase{"InheritOnlyFullControlForCreators", With({true, true, "S-1-3-0", 0x1F01FF}), FolderVerdict::Safe},
        FolderCase{"DenyEntries", With({false, false, kEveryone, 0x1F01FF}), FolderVerdict::Safe},
        FolderCase{"TheLoggingAccountMayDoEverything", With({true, false, kSelf, 0x1F01FF}), FolderVerdict::Safe}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::diag
