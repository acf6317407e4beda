// Keeping the code of this module loaded for the rest of the process: for a thread of ours that
// is let go while it may still run (a log writer stuck in a file), which would otherwise run on
// in a DLL already unloaded.
#pragma once

namespace platform::diag {

// Idempotent; where code cannot be unloaded (a program, a static build) it does nothing.
void KeepCodeLoaded() noexcept;

}  // namespace platform::diag
