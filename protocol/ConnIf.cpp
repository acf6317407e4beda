#include "protocol/ConnIf.h"

namespace Transmission {

void ConnIf::AnnounceCommand() {
    std::lock_guard<std::mutex> guard(commandLock_);
    if (commandsWaiting_++ == 0) CommandWaitingChanged(true);
}

void ConnIf::WithdrawCommand() {
    std::lock_guard<std::mutex> guard(commandLock_);
    if (--commandsWaiting_ == 0) {
        CommandWaitingChanged(false);
        commandsServed_.notify_all();
    }
}

bool ConnIf::IsCommandWaiting() const {
    std::lock_guard<std::mutex> guard(commandLock_);
    return commandsWaiting_ > 0;
}

void ConnIf::WaitWhileCommandWaiting() const {
    std::unique_lock<std::mutex> guard(commandLock_);
    commandsServed_.wait(guard, [this] { return commandsWaiting_ == 0; });
}

}  // namespace Transmission
