/*
 * Creates the log folder with a fixed access list, reads the owner and access entries of an open
 * folder into plain values, and compares where a handle really leads with the path it was opened
 * by. Nothing is judged here: SIDs are turned into text and entries into simple records for the
 * caller to decide on. Buffers that the system allocates are held by LocalMemory, so each early
 * return frees them. The functions share no state and can be called in any order.
 */
#include "platform/diag/win/LogFolder.h"

#include "platform/win/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace platform::diag {
namespace {

// These security functions allocate with LocalAlloc, so their results must go back through
// LocalFree and not delete.
struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// Gives an empty text for a null SID or a failed conversion, so callers must not take empty for an
// account.
std::string SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!sid || !::ConvertSidToStringSidW(sid, &text)) return {};
    LocalMemory owned(text);
    std::string ascii;
    for (const wchar_t* c = text; *c; ++c) ascii += static_cast<char>(*c);  // SIDs are ASCII
    return ascii;
}

// The descriptor has to outlive the CreateDirectoryW call, because the attributes only point to
// it. An existing folder makes this return false and keeps its own access list.
bool CreateWith(const std::wstring& folder, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    LocalMemory owned(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return ::CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
}

std::wstring FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    // When the buffer is too small the call returns the size needed, terminating null included,
    // and the loop tries again with that. On success the length leaves out the null and is
    // therefore smaller than the buffer.
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    // The UNC form is tested first because the shorter prefix matches it too: \\?\UNC\server\share
    // has to become \\server\share, not UNC\server\share.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// The path with its short names spelled out, as the system reports a file's final path.
std::wstring LongFullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // Each failure falls back to the best spelling so far: the path as given here, the full path
    // below when long names cannot be looked up, as for a file that does not exist.
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    std::wstring spelled(full.size() + MAX_PATH, L'\0');
    length = ::GetLongPathNameW(full.c_str(), spelled.data(), static_cast<DWORD>(spelled.size()));
    if (length == 0 || length >= spelled.size()) return full;
    spelled.resize(length);
    if (spelled.size() > 3 && (spelled.back() == L'\\' || spelled.back() == L'/')) spelled.pop_back();
    return spelled;
}

}  // namespace

bool CreateLogFolder(const std::wstring& folder) {
    if (CreateWith(folder, kLogFolderSddl)) return true;
    // Only a refused owner is worth a second try; any other error would come up again.
    if (::GetLastError() != ERROR_INVALID_OWNER) return false;
    // The text from "D:" on is the access list, so cutting there drops the owner in front of it.
    const std::wstring withoutOwner(kLogFolderSddl + std::wstring_view(kLogFolderSddl).find(L"D:"));
    return CreateWith(folder, withoutOwner.c_str());
}

std::optional<FolderSecurity> ReadFolderSecurity(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(folder, &information)) return std::nullopt;
    PSID owner = nullptr;
    PACL accessList = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &accessList, nullptr, &descriptor);
    // GetSecurityInfo returns its error instead of setting it, so it is stored for callers that
    // use GetLastError.
    if (status != ERROR_SUCCESS) {
        ::SetLastError(status);
        return std::nullopt;
    }
    // owner and accessList point into this block, so it must stay alive until the loop has copied
    // everything.
    LocalMemory owned(descriptor);
    FolderSecurity security;
    security.isLink = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    security.owner = SidText(owner);
    // A missing list is not an empty one: without a list Windows grants everyone full access, with
    // an empty list nobody.
    security.hasAccessList = accessList != nullptr;
    for (DWORD i = 0; accessList && i < accessList->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(accessList, i, reinterpret_cast<void**>(&header))) continue;
        AccessEntry entry;
        // Such an entry applies only to what is created inside the folder, not to the folder
        // itself.
        entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            entry.mask = ace->Mask;
            entry.sid = SidText(&ace->SidStart);
        } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* ace = reinterpret_cast<ACCESS_DENIED_ACE*>(header);
            entry.allows = false;
            entry.mask = ace->Mask;
            entry.sid = SidText(&ace->SidStart);
        } else {
            // An entry of a kind not read here (object or callback entries) may grant anything.
            entry.mask = 0xFFFFFFFF;
            entry.sid = "?";
        }
        security.accessList.push_back(std::move(entry));
    }
    return security;
}

std::string ProcessUserSid() {
    platform::win::UniqueKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    // The first call only asks for the size. The SID points into the buffer, so it is turned into
    // text before the buffer goes.
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool ReachedWithoutLinks(HANDLE file, const std::wstring& path) {
    const std::wstring reached = FinalPath(file);
    const std::wstring named = LongFullPath(path);
    // An unreadable final path counts as not reached. Letter case is ignored, since the path may
    // be typed differently from the name on disk.
    return !reached.empty() &&
           ::CompareStringOrdinal(reached.c_str(), static_cast<int>(reached.size()), named.c_str(),
                                  static_cast<int>(named.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform::diag
