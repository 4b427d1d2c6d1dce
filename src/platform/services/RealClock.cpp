/*
 * Reads the computer's clock as local date and time, turns local fields back into system seconds
 * through the time zone's rules, and measures elapsed time with a clock that keeps counting during
 * suspend.
 */
#include "platform/services/RealClock.h"

#include <ctime>

namespace platform {

DateTime RealClock::now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // std::tm counts years from 1900 and months from zero, hence the offsets.
    return DateTime::fromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec);
}

std::chrono::sys_seconds RealClock::systemTimeOf(const DateTime& local) {
    std::tm fields{};
    fields.tm_year = local.year() - 1900;
    fields.tm_mon = local.month() - 1;
    fields.tm_mday = local.day();
    fields.tm_hour = local.hour();
    fields.tm_min = local.minute();
    fields.tm_sec = local.second();
    fields.tm_isdst = -1; // let the zone's rules decide
    return std::chrono::sys_seconds(std::chrono::seconds(std::mktime(&fields)));
}

double RealClock::elapsedSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace platform
