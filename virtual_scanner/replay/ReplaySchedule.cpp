#include "virtual_scanner/replay/ReplaySchedule.h"

#include <algorithm>

namespace virtual_scanner::replay {

ReplaySchedule::ReplaySchedule(Script script, double speed, std::chrono::milliseconds patience)
    : script_(std::move(script)), speed_(speed > 0 ? speed : 1.0), patience_(patience),
      answersOf_(script_.requests.size()) {
    for (size_t i = 0; i < script_.items.size(); ++i) {
        const ScriptItem& item = script_.items[i];
        if (item.answerTo >= 0) {
            answersOf_[static_cast<size_t>(item.answerTo)].push_back(i);
        } else {
            own_.push_back(i);
        }
    }
}

std::chrono::steady_clock::duration ReplaySchedule::Scaled(int64_t milliseconds) const {
    if (milliseconds <= 0) return {};  // a clock set back between two lines
    // A clock set forward (or a pause of days) waits a day at most, whatever the speed: the cap
    // bounds the wait as played, so it comes after the scaling.
    constexpr double kLongestPauseMs = 24.0 * 60 * 60 * 1000;
    const double played = std::min(static_cast<double>(milliseconds) / speed_, kLongestPauseMs);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(played));
}

void ReplaySchedule::Start(TimePoint now) {
    roundStart_ = now;
    resolved_.assign(script_.requests.size(), std::nullopt);
    nextRequest_ = 0;
    nextOwn_ = 0;
    lastOwnAt_ = now;
    lastOwnMs_ = script_.startMs;
    headSince_ = now;
    answers_.clear();
}

ReplaySchedule::Match ReplaySchedule::OnRequest(int type, TimePoint now) {
    Match match;
    if (nextRequest_ >= script_.requests.size()) return match;
    const ScriptRequest& expected = script_.requests[nextRequest_];
    match.expected = true;
    match.index = nextRequest_;
    match.expectedType = expected.type;
    match.line = expected.line;
    if (type != expected.type) return match;
    match.matched = true;
    resolved_[nextRequest_] = now;
    for (size_t item : answersOf_[nextRequest_]) {
        answers_.push_back(PendingAnswer{now + Scaled(script_.items[item].timeMs - expected.timeMs), item});
    }
    ++nextRequest_;
    return match;
}

std::optional<ReplaySchedule::TimePoint> ReplaySchedule::HeadDue() const {
    const ScriptItem& head = script_.items[own_[nextOwn_]];
    TimePoint due = lastOwnAt_ + Scaled(head.timeMs - lastOwnMs_);
    if (head.anchor >= 0) {
        const auto& anchor = resolved_[static_cast<size_t>(head.anchor)];
        if (!anchor) return std::nullopt;
        due = std::max(due, *anchor + Scaled(head.timeMs - script_.requests[static_cast<size_t>(head.anchor)].timeMs));
    }
    // The host has already made the request that came after this item: the item was on the
    // wire before it in the recording, so it goes now, in front of that request's answer.
    const size_t after = static_cast<size_t>(head.anchor + 1);
    if (after < nextRequest_ && resolved_[after]) due = std::min(due, *resolved_[after]);
    return due;
}

void ReplaySchedule::GiveUpThrough(size_t request, TimePoint now) {
    for (; nextRequest_ <= request && nextRequest_ < script_.requests.size(); ++nextRequest_) {
        resolved_[nextRequest_] = now;
    }
}

size_t ReplaySchedule::GiveUpRest() {
    size_t count = 0;
    for (; nextRequest_ < script_.requests.size(); ++nextRequest_) {
        resolved_[nextRequest_] = lastOwnAt_;
        ++count;
    }
    return count;
}

std::optional<ReplaySchedule::Action> ReplaySchedule::Next(TimePoint now, bool hostPresent) {
    // Patience runs only while a host is there to send the request.
    if (!hostPresent) headSince_ = now;
    const auto answer = std::min_element(answers_.begin(), answers_.end(), [](const PendingAnswer& a, const PendingAnswer& b) {
        return a.due != b.due ? a.due < b.due : a.item < b.item;
    });
    std::optional<TimePoint> headDue;
    if (nextOwn_ < own_.size()) {
        headDue = HeadDue();
        if (!headDue && now - headSince_ >= patience_) {
            const size_t request = static_cast<size_t>(script_.items[own_[nextOwn_]].anchor);
            GiveUpThrough(request, now);
            Action action;
            action.kind = Action::Kind::GiveUp;
            action.request = request;
            return action;
        }
    }
    const bool answerDue = answer != answers_.end() && answer->due <= now;
    const bool headIsDue = headDue && *headDue <= now;
    // Of two due at once, the one recorded first.
    if (answerDue && (!headIsDue || answer->due < *headDue || (answer->due == *headDue && answer->item < own_[nextOwn_]))) {
        Action action;
        action.item = &script_.items[answer->item];
        answers_.erase(answer);
        return action;
    }
    if (!headIsDue) return std::nullopt;
    const ScriptItem& item = script_.items[own_[nextOwn_]];
    ++nextOwn_;
    lastOwnAt_ = now;
    lastOwnMs_ = item.timeMs;
    headSince_ = now;
    Action action;
    action.item = &item;
    action.kind = item.kind == ScriptItem::Kind::Unplug ? Action::Kind::Unplug
                  : item.kind == ScriptItem::Kind::Plug ? Action::Kind::Plug
                                                        : Action::Kind::Send;
    // The host that asked is gone with the device: its answers with it.
    if (action.kind == Action::Kind::Unplug) answers_.clear();
    return action;
}

ReplaySchedule::TimePoint ReplaySchedule::WakeAt() const {
    TimePoint wake = TimePoint::max();
    for (const PendingAnswer& answer : answers_) wake = std::min(wake, answer.due);
    if (nextOwn_ < own_.size()) {
        const auto due = HeadDue();
        wake = std::min(wake, due ? *due : headSince_ + patience_);
    }
    return wake;
}

bool ReplaySchedule::RoundOver() const { return nextOwn_ >= own_.size() && answers_.empty(); }

bool ReplaySchedule::Done() const { return RoundOver() && nextRequest_ >= script_.requests.size(); }

}  // namespace virtual_scanner::replay
