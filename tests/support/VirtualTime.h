#pragma once

#include "ManualClock.h"
#include "VirtualScheduler.h"

#include <cstdint>

namespace testing_support {

// A manual clock and a virtual scheduler that move together: advance() runs every timer tick that falls
// due, each with the clock set to that tick's moment. Setting the wall clock between steps (a clock
// change) leaves the elapsed-time clock and the timers alone, as on a real system.
class VirtualTime {
  public:
    explicit VirtualTime(platform::DateTime start = platform::DateTime::fromFields(2026, 3, 2, 7, 0, 0))
        : clock(start) {}

    void advance(int64_t ms) {
        int64_t reached = scheduler.now();
        scheduler.advance(ms, [&](int64_t at) {
            clock.advance(at - reached);
            reached = at;
        });
    }
    // Moves time forward to the given wall-clock moment, `milliseconds` into its second.
    void advanceTo(platform::DateTime moment, int milliseconds = 0) {
        advance(clock.millisecondsUntil(moment, milliseconds));
    }

    platform::ManualClock clock;
    platform::VirtualScheduler scheduler;
};

} // namespace testing_support
