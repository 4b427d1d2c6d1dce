#pragma once

#include "platform/Clock.h"

namespace platform {

// The system's local time (through the C library, so TZ is honoured) and CLOCK_BOOTTIME.
class RealClock final : public Clock {
  public:
    DateTime now() override;
    double elapsedSeconds() override;
};

} // namespace platform
