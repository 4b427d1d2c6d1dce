#pragma once

#include "platform/services/Clock.h"

namespace platform {

// The system's local time (through the C library, so TZ is honoured) and CLOCK_BOOTTIME.
class RealClock final : public Clock {
  public:
    DateTime now() override;
    double elapsedSeconds() override;
    std::chrono::sys_seconds systemTimeOf(const DateTime& local) override;
};

} // namespace platform
