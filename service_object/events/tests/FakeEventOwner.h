// A service object for the event tests: shared members, and a control object that logs every
// call as text ("data <ScanData>", "error <locus>", "status <value>"), answers error events as
// told, and can run code inside its handlers as an application would. Every call checks that
// no lock of the service object is held.
#pragma once

#include "service_object/events/EventOwner.h"
#include "service_object/events/SharedMembers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

class FakeEventOwner : public EventOwner {
public:
    SharedMembers members;

    // The response an application gives to an error event; unset keeps the offered one.
    std::function<void(int32_t locus, int32_t& response)> answerError;
    // Runs inside "SOData", after the call has been logged.
    std::function<void()> onData;
    // Runs inside "SOStatusUpdate", after the call has been logged.
    std::function<void(int32_t)> onStatus;

    bool checkLocks = true;
    std::atomic<bool> lockHeldDuringCall{false};

    SharedMembers& Members() override { return members; }

    bool SOData(int32_t status) override {
        if (!CheckNoLockHeld()) return false;  // reading the properties would deadlock
        std::string entry;
        {
            std::lock_guard<std::mutex> guard(members.membersLock);
            entry = "data " + Narrow(members.ScanData);
        }
        Log(status == 0 ? entry : entry + " status " + std::to_string(status));
        if (onData) onData();
        return true;
    }

    bool SOError(int32_t resultCode, int32_t resultCodeExtended, int32_t errorLocus, int32_t& response) override {
        CheckNoLockHeld();
        Log("error " + std::to_string(errorLocus) + " rc " + std::to_string(resultCode) + "/" +
            std::to_string(resultCodeExtended) + " offered " + std::to_string(response));
        if (answerError) answerError(errorLocus, response);
        return true;
    }

    bool SOStatusUpdate(int32_t data) override {
        CheckNoLockHeld();
        Log("status " + std::to_string(data));
        if (onStatus) onStatus(data);
        return true;
    }

    std::vector<std::string> TakeLog() {
        std::lock_guard<std::mutex> guard(logLock_);
        auto log = std::move(log_);
        log_.clear();
        return log;
    }

private:
    // From another thread: trying a mutex its own holder holds is undefined. Only meaningful
    // while no other thread may hold the lock, so tests with several threads switch it off.
    bool CheckNoLockHeld() {
        if (!checkLocks) return true;
        bool free = false;
        std::thread probe([this, &free] {
            free = members.membersLock.try_lock();
            if (free) members.membersLock.unlock();
        });
        probe.join();
        if (!free) lockHeldDuringCall = true;
        return free;
    }
    void Log(std::string entry) {
        std::lock_guard<std::mutex> guard(logLock_);
        log_.push_back(std::move(entry));
    }

    std::mutex logLock_;  // guards log_
    std::vector<std::string> log_;
};
