#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Division that rounds toward minus infinity, as calendar arithmetic needs for moments before the epoch.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A local wall-clock moment as a count of days since 30 December 1899 00:00; the fraction is the time of
// day. Before that epoch the day part is negative and the fraction still counts forward from midnight
// (-1.25 is 29 December 1899 06:00), as the classic form toolkits store it. A serial between -1 and 0
// therefore names a time on the epoch day itself (-0.5 and 0.5 are both 30 December 1899 12:00).
// Arithmetic works on the wall clock and ignores daylight-saving changes.
//
// Every reading goes through one linear count of whole seconds since the epoch (the serial rounded to
// the nearest second), so fields, arithmetic and text agree with each other on both sides of the epoch.
// Dates follow the proleptic Gregorian calendar; years 100 to 9999 are supported.
struct DateTime {
    double serial = 0;

    static DateTime fromSerial(double serial) { return DateTime{serial}; }
    // Fields must name a real date from year 100 to 9999; the time fields must be in range.
    static DateTime fromFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // The moment that many whole seconds after the epoch (before it when negative).
    static DateTime fromEpochSeconds(int64_t seconds);
    // Whole seconds since the epoch, to the nearest second; negative before it.
    int64_t epochSeconds() const;

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    // The same day at 00:00:00.
    DateTime date() const;

    DateTime addHours(int64_t hours) const;
    DateTime addMinutes(int64_t minutes) const;

    bool operator==(const DateTime&) const = default;
};

// Days in the month (1..12) of the year, proleptic Gregorian.
int daysInMonth(int year, int month);
// Whether the fields name a real date from year 100 to 9999.
bool isValidDate(int year, int month, int day);

// Whole seconds from `from` to `to`, positive when `to` is later, in 64 bits so far-away days stay exact.
int64_t secondsBetween(DateTime from, DateTime to);

// "YYYY-MM-DD HH:MM:SS"; the date alone at exactly 00:00:00; the time alone when the day count is 0.
// The same in every locale.
std::string dateTimeText(DateTime value);
// Reads the three forms that dateTimeText writes (blanks around the text allowed); nothing else. The
// fields must name a real date from year 100 to 9999 and a time of day up to 23:59:59.
std::optional<DateTime> parseDateTime(std::string_view text);

} // namespace platform
