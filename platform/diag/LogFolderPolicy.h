// Whether a folder may hold the diagnostics log. The service object runs inside whatever account
// the POS application uses, often an administrator or a service account, while a cashier may be
// a standard user: a folder such a user controls could be swapped for a link, and the log's
// appends and renames would land on a file of the user's choice. So the folder must belong to the
// machine's administrators (or to the very account that logs, which gains nothing by misleading
// itself) and nobody else may replace it, change its access list or take it over.
//
// Portable and fed with data, so that every case is tested natively; the Windows side
// (win/LogFolder.h) reads a real folder's security into these terms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::diag {

// The access list the kit gives the log folder it creates (the package makes the same one). Owner
// and full control: SYSTEM and Administrators. Users: on the folder, list it and add files (no
// subfolders, no deleting or renaming what is in it); on the files in it, read, append and
// delete (so that the log of a standard user's process can rotate), but no writing over what is
// there and no change of their access list: the OWNER RIGHTS entry takes from a file's creator
// the right to rewrite its access list that owning it would otherwise give.
inline constexpr wchar_t kLogFolderSddl[] =
    L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)(A;OIIO;0x13008D;;;BU)(A;OIIO;0x13008D;;;OW)";

struct AccessEntry {
    bool allows = true;        // false: a deny entry, which only takes rights away
    bool inheritOnly = false;  // for what is made inside, not for the folder itself
    std::string sid;           // "S-1-5-32-545"
    uint32_t mask = 0;
};

struct FolderSecurity {
    bool isLink = false;  // a reparse point: junction, symbolic link, mount point
    std::string owner;
    bool hasAccessList = true;  // false: a null access list, which lets everyone do everything
    std::vector<AccessEntry> accessList;
};

enum class FolderVerdict { Safe, IsLink, OwnerNotTrusted, NoAccessList, OthersMayReplace };

// processUser: the SID of the account that logs.
FolderVerdict JudgeLogFolder(const FolderSecurity& folder, std::string_view processUser);
const char* Describe(FolderVerdict verdict);

}  // namespace platform::diag
