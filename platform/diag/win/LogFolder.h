// The Windows side of the log folder's safety (LogFolderPolicy.h): making the folder with the
// kit's access list, reading a folder's owner and access list, and telling whether an open file
// or folder was reached through a link anywhere on its path.
#pragma once

#include "platform/diag/LogFolderPolicy.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform::diag {

// Makes the folder with kLogFolderSddl. A standard user cannot give the folder to the
// administrators: then it is made with the same access list but stays the user's own (and so is
// refused by any other account's log). False with the system's error in GetLastError.
bool CreateLogFolder(const std::wstring& folder);

// Owner and access list of a folder opened with READ_CONTROL, and whether it is a reparse point.
std::optional<FolderSecurity> ReadFolderSecurity(HANDLE folder);

// The SID of the account this process runs as ("S-1-5-21-..."); empty when it cannot be read.
std::string ProcessUserSid();

// True when the handle's file is the one its path names, with no link (junction, symbolic link,
// or a link the host file system follows unseen, as under Wine) on the way.
bool ReachedWithoutLinks(HANDLE file, const std::wstring& path);

}  // namespace platform::diag
