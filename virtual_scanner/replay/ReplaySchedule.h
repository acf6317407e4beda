// When a replay does what: the script's items against the clock and the host's requests.
//
//  - The host's requests are matched in order by message type: a request of the type of the
//    next recorded one matches it; any other does not (its owner answers it as the virtual
//    scanner would, and says so).
//  - An answer is sent once its request has matched, as long after it as it came in the
//    recording (scaled).
//  - What the scanner did on its own (reports, unplug, plug) keeps its recorded order and its
//    recorded distance both to the item before it and to the request last made before it, so a
//    host slower than the recorded one loses nothing that followed its request; and it goes at
//    once when the host has already made the request recorded after it (a faster host), so
//    that it still comes in front of that request's answer.
//  - An item whose request does not come within `patience` of becoming due (counted only while
//    a host has the device open) goes on without it: that request and those before it are given
//    up, with their answers.
// Times divide by `speed`; a pause that would play longer than a day (a clock set forward) plays
// as a day. No threads, no clock of its own: its owner serialises the calls and
// passes the time. Portable.
#pragma once

#include "virtual_scanner/replay/ReplayScript.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace virtual_scanner::replay {

class ReplaySchedule {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    ReplaySchedule(Script script, double speed, std::chrono::milliseconds patience);

    // A round begins: everything from the start of the script again.
    void Start(TimePoint now);

    struct Match {
        bool matched = false;
        size_t index = 0;        // the recorded request (matched or expected)
        bool expected = false;   // there was a recorded request left to expect
        int expectedType = -1;
        size_t line = 0;
    };
    Match OnRequest(int type, TimePoint now);

    struct Action {
        enum class Kind { Send, Unplug, Plug, GiveUp };
        Kind kind = Kind::Send;
        const ScriptItem* item = nullptr;  // Send, Unplug, Plug
        size_t request = 0;                // GiveUp: the request given up (and those before it)
    };
    // The next thing due at now, if any; call until none is left.
    std::optional<Action> Next(TimePoint now, bool hostPresent);
    // When Next will have something, at the latest (TimePoint::max() when only a request can
    // bring it).
    TimePoint WakeAt() const;

    // Every item the scanner did on its own is out and no answer waits.
    bool RoundOver() const;
    // ... and every recorded request has matched or was given up.
    bool Done() const;
    // Requests still unmatched, given up now (the end of a round, or of the replay).
    size_t GiveUpRest();

    const Script& script() const { return script_; }
    size_t ItemsPlayed() const { return nextOwn_; }
    size_t OwnItems() const { return own_.size(); }

private:
    struct PendingAnswer {
        TimePoint due;
        size_t item;
    };
    std::chrono::steady_clock::duration Scaled(int64_t milliseconds) const;
    // The head's due time, or nothing while the request it is anchored to has not come.
    std::optional<TimePoint> HeadDue() const;
    void GiveUpThrough(size_t request, TimePoint now);

    const Script script_;
    const double speed_;
    const std::chrono::milliseconds patience_;
    std::vector<size_t> own_;                         // items sent on their own, in order
    std::vector<std::vector<size_t>> answersOf_;      // per request, its answer items
    // Per round:
    TimePoint roundStart_{};
    std::vector<std::optional<TimePoint>> resolved_;  // per request: when it matched or was given up
    size_t nextRequest_ = 0;
    size_t nextOwn_ = 0;
    TimePoint lastOwnAt_{};   // when the item before the head went out (roundStart_ for none)
    int64_t lastOwnMs_ = 0;   // its recorded time
    TimePoint headSince_{};   // when the head became the head (for patience)
    std::vector<PendingAnswer> answers_;
};

}  // namespace virtual_scanner::replay
