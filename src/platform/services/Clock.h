#pragma once

#include "platform/runtime/DateTime.h"

#include <chrono>

namespace platform {

// Where handlers get the time. No handler reads the system clock directly, so tests can drive time.
class Clock {
  public:
    virtual ~Clock() = default;
    // The present local moment, in whole seconds.
    virtual DateTime now() = 0;
    // Seconds of a clock that only moves forward with real elapsed time: it does not jump at midnight,
    // at a daylight-saving change or when the wall clock is set, and it counts through suspend.
    virtual double elapsedSeconds() = 0;
    // The moment on the system clock at which the local wall clock reads `local`, by the present zone's
    // rules (TZ). A time in a spring-forward gap is read as in the hour before the jump, so it maps to a
    // moment just after the jump.
    virtual std::chrono::sys_seconds systemTimeOf(const DateTime& local) = 0;
};

} // namespace platform
