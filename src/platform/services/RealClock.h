#pragma once

#include "platform/services/Clock.h"

#include <chrono>

namespace platform {

// The system's local time (through the C library, so TZ is honoured) and CLOCK_BOOTTIME.
class RealClock final : public Clock {
  public:
    DateTime now() override;
    double elapsedSeconds() override;
};

// The moment on the system clock at which the local wall clock reads `local`, by the present zone's rules
// (TZ). A time in a spring-forward gap is read as in the hour before the jump, so it maps to a moment just
// after the jump.
std::chrono::sys_seconds systemTimeOfLocal(const DateTime& local);

} // namespace platform
