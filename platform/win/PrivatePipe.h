// The server end of a named pipe of ours: open to this account and the administrators only
// (PrivateSecurity.h), and made as the first instance of its name or not at all, so that a pipe
// of that name that another program made first is never joined (its maker would see, or feed,
// what goes through ours).
#pragma once

#include "platform/win/PrivateSecurity.h"
#include "platform/win/UniqueHandle.h"

#include <windows.h>

#include <optional>
#include <string>

namespace platform::win {

// As CreateNamedPipeW with FILE_FLAG_FIRST_PIPE_INSTANCE added to openMode and the private access
// list; invalid and *error on failure.
inline UniqueFileHandle CreatePrivatePipe(const std::wstring& name, DWORD openMode, DWORD pipeMode,
                                          DWORD maxInstances, DWORD outBytes, DWORD inBytes, DWORD* error) {
    std::optional<PrivateSecurity> security = PrivateSecurity::ForThisUser(error);
    if (!security) return UniqueFileHandle();
    UniqueFileHandle pipe(::CreateNamedPipeW(name.c_str(), openMode | FILE_FLAG_FIRST_PIPE_INSTANCE, pipeMode,
                                             maxInstances, outBytes, inBytes, 0, security->Attributes()));
    if (!pipe) *error = ::GetLastError();
    return pipe;
}

// The error of CreatePrivatePipe says that a pipe of that name exists already (Windows answers
// access denied or busy; Wine, already exists).
inline bool PipeNameTaken(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY || error == ERROR_ALREADY_EXISTS;
}

}  // namespace platform::win
