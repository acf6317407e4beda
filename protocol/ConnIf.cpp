/*
 * Keeps the count of waiting commands and the reader's stop flag under one mutex, and blocks the
 * reader while either calls for it. Each change notes the combined wake state before and compares
 * it after, so the connection hears only of turns.
 */
#include "protocol/ConnIf.h"

namespace Transmission {

void ConnIf::UpdateReaderWake(bool wasWake) {
    const bool wake = ReaderWakeLocked();
    // With two commands announced and no stop, the count going 0, 1, 2, 1, 0 calls this twice:
    // true at the first 1, false at the last 0.
    if (wake != wasWake) ReaderWakeChanged(wake);
}

void ConnIf::AnnounceCommand() {
    std::lock_guard<std::mutex> guard(commandLock_);
    const bool wasWake = ReaderWakeLocked();
    ++commandsWaiting_;
    UpdateReaderWake(wasWake);
}

void ConnIf::WithdrawCommand() {
    std::lock_guard<std::mutex> guard(commandLock_);
    const bool wasWake = ReaderWakeLocked();
    if (--commandsWaiting_ == 0) commandsServed_.notify_all();
    UpdateReaderWake(wasWake);
}

bool ConnIf::IsCommandWaiting() const {
    std::lock_guard<std::mutex> guard(commandLock_);
    return commandsWaiting_ > 0;
}

void ConnIf::WaitWhileCommandWaiting() const {
    std::unique_lock<std::mutex> guard(commandLock_);
    commandsServed_.wait(guard, [this] { return commandsWaiting_ == 0 || readerStopping_; });
}

void ConnIf::StopReaderWaits() {
    std::lock_guard<std::mutex> guard(commandLock_);
    const bool wasWake = ReaderWakeLocked();
    readerStopping_ = true;
    commandsServed_.notify_all();
    UpdateReaderWake(wasWake);
}

void ConnIf::AllowReaderWaits() {
    std::lock_guard<std::mutex> guard(commandLock_);
    const bool wasWake = ReaderWakeLocked();
    readerStopping_ = false;
    UpdateReaderWake(wasWake);
}

}  // namespace Transmission
