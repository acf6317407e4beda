#include "platform/diag/ThrottledLine.h"

namespace platform::diag {

ThrottledLine::ThrottledLine(Level level, const char* subsystem, const char* what, std::chrono::milliseconds interval)
    : level_(level), subsystem_(subsystem), what_(what), interval_(interval) {}

ThrottledLine::~ThrottledLine() {
    if (untold_ > 0) Tell();
}

void ThrottledLine::Count(std::string_view detail, Clock::time_point now) noexcept {
    ++untold_;
    try {
        lastDetail_.assign(detail);
    } catch (...) {  // no memory for the detail: the count still tells
        lastDetail_.clear();
    }
    if (lastTold_ && now - *lastTold_ < interval_) return;
    lastTold_ = now;
    Tell();
}

void ThrottledLine::Tell() noexcept {
    // A line without detail says only what happened and how often.
    const char* const separator = lastDetail_.empty() ? "" : untold_ == 1 ? ": " : "; the last: ";
    if (untold_ == 1) {
        Log(level_, subsystem_, "%s%s%s", what_, separator, lastDetail_.c_str());
    } else {
        Log(level_, subsystem_, "%s, %llu times since the last such line%s%s", what_,
            static_cast<unsigned long long>(untold_), separator, lastDetail_.c_str());
    }
    untold_ = 0;
}

}  // namespace platform::diag
