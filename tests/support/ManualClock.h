#pragma once

#include "platform/Clock.h"
#include "platform/Text.h"

#include <cstdint>

namespace platform {

// A clock that moves only when told to. The wall clock and the elapsed-time clock advance together, and
// the wall clock can also be set on its own, as when the user changes the system time.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(DateTime start = DateTime::fromFields(2026, 1, 1)) { setWallClock(start); }

    DateTime now() override { return DateTime::fromEpochSeconds(floorDiv(m_wallMs, 1000)); }
    double elapsedSeconds() override { return static_cast<double>(m_elapsedMs) / 1000.0; }

    void advance(int64_t ms) {
        m_wallMs += ms;
        m_elapsedMs += ms;
    }
    void setWallClock(DateTime moment, int milliseconds = 0) {
        m_wallMs = moment.epochSeconds() * 1000 + milliseconds;
    }
    int64_t wallMilliseconds() const { return m_wallMs; }

  private:
    int64_t m_wallMs = 0;
    // Starts well away from zero, as a real boot-time clock does.
    int64_t m_elapsedMs = 1'000'000;
};

} // namespace platform
