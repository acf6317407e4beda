/*
 * Judges a folder from security data handed to it, without touching the file system, and puts the
 * verdict into words. The checks run from link to owner to access list, and the first that fails
 * decides. An entry counts against the folder only when it grants, on the folder itself, a right
 * in kTakeOver to an account that is not accepted.
 */
#include "platform/diag/LogFolderPolicy.h"

namespace platform::diag {
namespace {

constexpr std::string_view kSystem = "S-1-5-18";
constexpr std::string_view kAdministrators = "S-1-5-32-544";
constexpr std::string_view kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr std::string_view kOwnerRights = "S-1-3-4";  // stands for the owner, who is trusted

// Rights on the folder itself that let their holder replace it, empty it, or give itself more.
constexpr uint32_t kDelete = 0x00010000;
constexpr uint32_t kWriteAccessList = 0x00040000;
constexpr uint32_t kWriteOwner = 0x00080000;
constexpr uint32_t kDeleteChild = 0x00000040;
constexpr uint32_t kGenericAll = 0x10000000;
constexpr uint32_t kTakeOver = kDelete | kWriteAccessList | kWriteOwner | kDeleteChild | kGenericAll;

bool Trusted(std::string_view sid, std::string_view processUser) {
    // An empty processUser matches nobody; without this test it would equal an owner or entry
    // whose SID is empty.
    return sid == kSystem || sid == kAdministrators || sid == kTrustedInstaller ||
           (!processUser.empty() && sid == processUser);
}

}  // namespace

FolderVerdict JudgeLogFolder(const FolderSecurity& folder, std::string_view processUser) {
    if (folder.isLink) return FolderVerdict::IsLink;
    if (!Trusted(folder.owner, processUser)) return FolderVerdict::OwnerNotTrusted;
    if (!folder.hasAccessList) return FolderVerdict::NoAccessList;
    for (const AccessEntry& entry : folder.accessList) {
        // Deny entries are skipped because they can only narrow access. With the list in
        // kLogFolderSddl, the Users mask 0x1200AB shares no bit with kTakeOver, and 0x13008D,
        // which holds kDelete, is inherit-only.
        if (!entry.allows || entry.inheritOnly || (entry.mask & kTakeOver) == 0) continue;
        if (!Trusted(entry.sid, processUser) && entry.sid != kOwnerRights) return FolderVerdict::OthersMayReplace;
    }
    return FolderVerdict::Safe;
}

const char* Describe(FolderVerdict verdict) {
    switch (verdict) {
        case FolderVerdict::Safe: return "safe";
        case FolderVerdict::IsLink: return "the folder is a link (junction or symbolic link)";
        case FolderVerdict::OwnerNotTrusted: return "the folder belongs neither to the administrators nor to this account";
        case FolderVerdict::NoAccessList: return "the folder has no access list: anyone may change it";
        case FolderVerdict::OthersMayReplace:
            return "others than the administrators and this account may delete, rename or take over the folder or what is in it";
    }
    return "unknown";
}

}  // namespace platform::diag
