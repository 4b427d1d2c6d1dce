/*
 * Reads local wall-clock time through localtime_r, and a seconds count from CLOCK_BOOTTIME, which
 * keeps counting during suspend.
 */
#include "platform/RealClock.h"

#include <ctime>

namespace platform {

DateTime RealClock::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so both are shifted back to calendar numbers.
    return DateTime::fromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec);
}

double RealClock::elapsedSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace platform
