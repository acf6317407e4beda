// The access list of a named pipe that only its own side may use: full access for the account
// this process runs as and for the administrators, nobody else, nothing inherited. Without it a
// pipe gets the system's default, which lets every user of the machine open it for reading (and
// a virtual scanner's reports, or a helper's output, are nobody else's business).
#pragma once

#include "platform/win/UniqueHandle.h"

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <string>

namespace platform::win {

class PrivateSecurity {
public:
    // nullopt, and *error, when the process's account cannot be read.
    static std::optional<PrivateSecurity> ForThisUser(DWORD* error) {
        const std::optional<std::wstring> user = ThisUserSid(error);
        if (!user) return std::nullopt;
        const std::wstring sddl = L"D:P(A;;FA;;;" + *user + L")(A;;FA;;;BA)";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr)) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        return PrivateSecurity(descriptor);
    }

    // The SID of the account this process runs as, as text ("S-1-5-21-..."); nullopt and *error
    // when it cannot be read.
    static std::optional<std::wstring> ThisUserSid(DWORD* error) {
        UniqueKernelHandle token;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
        if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        LPWSTR text = nullptr;
        if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
            *error = ::GetLastError();
            return std::nullopt;
        }
        const LocalMemory owned(text);
        return std::wstring(text);
    }

    // For CreateNamedPipeW; not inheritable. Valid as long as this object.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    struct LocalFreeDeleter {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

    explicit PrivateSecurity(PSECURITY_DESCRIPTOR descriptor)
        : descriptor_(descriptor), attributes_{sizeof attributes_, descriptor, FALSE} {}

    LocalMemory descriptor_;
    SECURITY_ATTRIBUTES attributes_;
};

}  // namespace platform::win
