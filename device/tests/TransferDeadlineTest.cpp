/*
 * Checks from a table of tick values whether a transfer deadline still counts as open, including
 * waits in which the 32-bit counter wraps. The current time is passed in as a number, so no case
 * has to sleep.
 */
#include <gtest/gtest.h>

#include "device/TransferDeadline.h"

using Transmission::TransferDeadline;

namespace {

struct DeadlineCase {
    const char* name;
    uint32_t start;
    uint32_t timeout;
    uint32_t now;
    bool open;
};
std::ostream& operator<<(std::ostream& os, const DeadlineCase& c) { return os << c.name; }

class Deadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(Deadline, ComparesElapsedTime) {
    const DeadlineCase& c = GetParam();
    EXPECT_EQ(TransferDeadline(c.start, c.timeout).StillOpen(c.now), c.open);
}

// Unsigned subtraction gives the elapsed time across a wrap: 0x10 - 0xFFFFFFF0 is 0x20, 32 of 250,
// so open, while 0x100 gives 272 and is closed. In the last case start + timeout wraps to 0x2E8,
// below now, yet only 128 of 1000 have passed.
INSTANTIATE_TEST_SUITE_P(
    Ticks, Deadline,
    ::testing::Values(DeadlineCase{"at_start", 1000, 250, 1000, true},
                      DeadlineCase{"last_millisecond", 1000, 250, 1250, true},
                      DeadlineCase{"passed", 1000, 250, 1251, false},
                      DeadlineCase{"zero_timeout_at_start", 1000, 0, 1000, true},
                      // The counter wraps during the wait: still within the time-out.
                      DeadlineCase{"wrap_before_the_end", 0xFFFFFFF0u, 250, 0x00000010u, true},
                      DeadlineCase{"wrap_right_after_start", 0xFFFFFFFFu, 50, 0xFFFFFFFFu, true},
                      DeadlineCase{"wrap_and_passed", 0xFFFFFFF0u, 250, 0x00000100u, false},
                      // The deadline itself wraps, the clock not yet.
                      DeadlineCase{"deadline_past_the_wrap", 0xFFFFFF00u, 1000, 0xFFFFFF80u, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
