#pragma once

#include "platform/runtime/DateTime.h"
#include "platform/services/Clock.h"

#include <cstdint>
#include <ctime>

namespace platform {

// A clock that moves only when told to. It holds a real instant and shows it in the local time of the
// process's TZ, as the real clock does, so a test under a zone with daylight saving sees the wall clock
// jump forward and back. The wall clock and the elapsed-time clock advance together, and the wall clock
// can also be set on its own, as when the user changes the system time.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(DateTime start = DateTime::fromFields(2026, 1, 1)) { setWallClock(start); }

    DateTime now() override {
        const DateTime moment = localMoment(floorDiv(m_instantMs, 1000));
        m_instantMs += m_stepPerReadingMs;
        return moment;
    }
    double elapsedSeconds() override {
        const double seconds = static_cast<double>(m_elapsedMs) / 1000.0;
        m_elapsedMs += m_stepPerReadingMs;
        return seconds;
    }

    std::chrono::sys_seconds systemTimeOf(const DateTime& local) override {
        return std::chrono::sys_seconds(std::chrono::seconds(instantOf(local)));
    }

    // From now on each reading finds the clock `ms` further on, as a real clock read twice in one tick
    // does: code that reads it more than once for one instant sees two instants.
    void setStepPerReading(int64_t ms) { m_stepPerReadingMs = ms; }

    void advance(int64_t ms) {
        m_instantMs += ms;
        m_elapsedMs += ms;
    }
    // Sets the wall clock to a local moment; a moment that falls in a daylight-saving gap, or twice in a
    // repeated hour, is taken as the C library's mktime takes it.
    void setWallClock(DateTime moment, int milliseconds = 0) {
        m_instantMs = instantOf(moment) * 1000 + milliseconds;
    }
    // The local wall-clock reading in milliseconds, on the same scale as DateTime::epochSeconds().
    int64_t wallMilliseconds() const {
        return localMoment(floorDiv(m_instantMs, 1000)).epochSeconds() * 1000 + m_instantMs -
               floorDiv(m_instantMs, 1000) * 1000;
    }
    // Milliseconds from now until the local moment comes.
    int64_t millisecondsUntil(DateTime moment, int milliseconds = 0) const {
        return instantOf(moment) * 1000 + milliseconds - m_instantMs;
    }

    // Seconds since the Unix epoch of a local moment.
    static int64_t instantOf(DateTime moment) {
        std::tm fields{};
        fields.tm_year = moment.year() - 1900;
        fields.tm_mon = moment.month() - 1;
        fields.tm_mday = moment.day();
        fields.tm_hour = moment.hour();
        fields.tm_min = moment.minute();
        fields.tm_sec = moment.second();
        fields.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&fields));
    }

  private:
    static DateTime localMoment(int64_t instant) {
        const std::time_t t = static_cast<std::time_t>(instant);
        std::tm local{};
        localtime_r(&t, &local);
        return DateTime::fromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec);
    }

    int64_t m_instantMs = 0;
    int64_t m_stepPerReadingMs = 0;
    // Starts well away from zero, as a real boot-time clock does.
    int64_t m_elapsedMs = 1'000'000;
};

} // namespace platform
