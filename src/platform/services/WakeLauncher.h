#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Keeps the computer's wake-up alarm set shortly before a moment, so that a suspended computer wakes in
// time for it.
class WakeLauncher {
  public:
    virtual ~WakeLauncher() = default;
    // Wakes the computer 30 s before `moment` (a point on the system clock: seconds since 1970 UTC) until
    // `disarm`. A new moment replaces the one set before; the same moment again changes nothing.
    virtual void arm(std::chrono::sys_seconds moment) = 0;
    // No wake-up any more. Nothing happens when none is set.
    virtual void disarm() = 0;

    // Runs once the wake-up time of the moment set has come (at once for a moment less than 30 s away),
    // whether the computer slept until then or not.
    std::function<void()> onWakeUp;
};

} // namespace platform
