/*
 * Converts between a DateTime's serial (days from 30 December 1899, with the time of day as the
 * fraction) and calendar fields, whole seconds and text. Each reading first passes through
 * epochSeconds(), which clamps the serial and rounds it to a whole second. splitSeconds() then
 * parts those seconds into a day and a second of day, and civilFromDays() turns the day, shifted
 * to count from 1970, into year, month and day. fromFields() runs the other way through
 * daysFromCivil() and fromEpochSeconds().
 */
#include "platform/runtime/DateTime.h"

#include "platform/runtime/Text.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

namespace platform {

namespace {

constexpr int64_t SecondsPerDay = 86400;
// Day number of 30 December 1899 counted from 1 January 1970, the origin of the civil-day algorithms.
constexpr int64_t EpochDayOffset = -25569;
// Serials beyond this many days (about 2.7 million years) carry no meaningful date; clamping them keeps
// the conversion to an integer defined for any double, NaN included.
constexpr double SerialLimit = 1e9;

struct CivilDate {
    int64_t year = 0;
    int month = 0;
    int day = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t year, int month, int day) {
    // Years run from March, so January and February count with the year before and the leap day
    // closes the year; a 400-year era of 146097 days then repeats exactly.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 is the first day of March-based month index m: March 0, April 31, May 61.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01: year 1969, era 4, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil.
CivilDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The divisions take out the leap days passed so far (one per four years, none per century,
    // one on the era's last day), so 365 divides the rest into whole years.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Index 0..9 is March to December; 10 and 11 are January and February, which the next line
    // moves into the following calendar year.
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// Day number since the epoch and seconds into that day (0..86399) of a linear second count.
struct DayAndTime {
    int64_t day = 0;
    int64_t secondOfDay = 0;
};

DayAndTime splitSeconds(int64_t seconds) {
    const int64_t day = floorDiv(seconds, SecondsPerDay);
    return {day, seconds - day * SecondsPerDay};
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    // Addition overflows only when both operands share a sign, so b's sign picks the bound.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

int64_t saturatingMultiply(int64_t a, int64_t b) {
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return product;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads exactly `width` decimal digits at `pos`, advancing it; nothing when any of them is no digit.
std::optional<int> fixedDigits(std::string_view text, size_t& pos, size_t width) {
    // Checked before reading, so a short text gives nothing; a sign or blank counts as no digit.
    if (text.size() - pos < width)
        return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

std::optional<CivilDate> readDate(std::string_view text, size_t& pos) {
    // Years below 100 read as digits but fail isValidDate(), so parseDateTime() hands fromFields()
    // only dates its assertion accepts.
    const auto year = fixedDigits(text, pos, 4);
    if (!year || !expect(text, pos, '-'))
        return std::nullopt;
    const auto month = fixedDigits(text, pos, 2);
    if (!month || !expect(text, pos, '-'))
        return std::nullopt;
    const auto day = fixedDigits(text, pos, 2);
    if (!day || !isValidDate(*year, *month, *day))
        return std::nullopt;
    return CivilDate{*year, *month, *day};
}

std::optional<TimeOfDay> readTime(std::string_view text, size_t& pos) {
    const auto hour = fixedDigits(text, pos, 2);
    if (!hour || !expect(text, pos, ':'))
        return std::nullopt;
    const auto minute = fixedDigits(text, pos, 2);
    if (!minute || !expect(text, pos, ':'))
        return std::nullopt;
    const auto second = fixedDigits(text, pos, 2);
    if (!second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return TimeOfDay{*hour, *minute, *second};
}

} // namespace

int daysInMonth(int year, int month) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 for a month outside 1..12 makes isValidDate() fail, as a day must be at least 1.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : Lengths[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= 100 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

DateTime DateTime::fromFields(int year, int month, int day, int hour, int minute, int second) {
    // The assertions act only without NDEBUG; callers must check the ranges themselves, as
    // parseDateTime() does.
    assert(isValidDate(year, month, day));
    assert(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60);
    // Shifting by 25569 counts days from 30 December 1899: 1 January 1900 at 06:00 gives day 2 and
    // 194400 seconds, the serial 2.25.
    const int64_t dayNumber = daysFromCivil(year, month, day) - EpochDayOffset;
    return fromEpochSeconds(dayNumber * SecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::fromEpochSeconds(int64_t seconds) {
    const DayAndTime split = splitSeconds(seconds);
    const double dayFraction = static_cast<double>(split.secondOfDay) / SecondsPerDay;
    const double day = static_cast<double>(split.day);
    // Before the epoch the integer part is the (negative) day and the fraction's size the time of day.
    return DateTime{split.day < 0 ? day - dayFraction : day + dayFraction};
}

int64_t DateTime::epochSeconds() const {
    double value = serial;
    // NaN reads as 0, and far or infinite serials clamp to plus or minus SerialLimit days, so
    // results stay within about 8.64e13 seconds and secondsBetween() cannot overflow.
    if (std::isnan(value))
        value = 0;
    if (value > SerialLimit)
        value = SerialLimit;
    if (value < -SerialLimit)
        value = -SerialLimit;
    // The cast truncates toward zero, as the clamped value always fits. Splitting off the whole days first
    // keeps the fraction (and so the rounding) exact for any day.
    const auto wholeDays = static_cast<int64_t>(value);
    const double fraction = std::fabs(value - static_cast<double>(wholeDays));
    // For -1.75 the whole part truncates to -1 and the fraction is 0.75: -86400 + 64800 = -21600,
    // which is 18:00 on the day before the origin.
    return wholeDays * SecondsPerDay + std::llround(fraction * SecondsPerDay);
}

int DateTime::year() const {
    // Each getter repeats the whole conversion; adding EpochDayOffset turns the day back into days
    // from 1970 for civilFromDays().
    return static_cast<int>(civilFromDays(splitSeconds(epochSeconds()).day + EpochDayOffset).year);
}

int DateTime::month() const {
    return civilFromDays(splitSeconds(epochSeconds()).day + EpochDayOffset).month;
}

int DateTime::day() const {
    return civilFromDays(splitSeconds(epochSeconds()).day + EpochDayOffset).day;
}

int DateTime::hour() const {
    return static_cast<int>(splitSeconds(epochSeconds()).secondOfDay / 3600);
}

int DateTime::minute() const {
    return static_cast<int>(splitSeconds(epochSeconds()).secondOfDay / 60 % 60);
}

int DateTime::second() const {
    return static_cast<int>(splitSeconds(epochSeconds()).secondOfDay % 60);
}

DateTime DateTime::date() const {
    // Keeps only the day's midnight, so the serial 2.25 becomes 2.
    return fromEpochSeconds(splitSeconds(epochSeconds()).day * SecondsPerDay);
}

DateTime DateTime::addHours(int64_t hours) const {
    // Saturating arithmetic pins a huge count to an int64 bound, which the next epochSeconds()
    // clamps to SerialLimit days.
    return fromEpochSeconds(saturatingAdd(epochSeconds(), saturatingMultiply(hours, 3600)));
}

DateTime DateTime::addMinutes(int64_t minutes) const {
    return fromEpochSeconds(saturatingAdd(epochSeconds(), saturatingMultiply(minutes, 60)));
}

int64_t secondsBetween(DateTime from, DateTime to) {
    return to.epochSeconds() - from.epochSeconds();
}

std::string dateTimeText(DateTime value) {
    const DayAndTime split = splitSeconds(value.epochSeconds());
    const int64_t hour = split.secondOfDay / 3600;
    const int64_t minute = split.secondOfDay / 60 % 60;
    const int64_t second = split.secondOfDay % 60;
    char buffer[64];
    // Day 0, the origin itself, is written as a time alone, which parseDateTime() reads back onto
    // day 0. Midnight of any other day is written as a date alone, so 0.5 gives 12:00:00 and 2
    // gives 1900-01-01.
    if (split.day == 0) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(hour),
                      static_cast<long long>(minute), static_cast<long long>(second));
        return buffer;
    }
    const CivilDate date = civilFromDays(split.day + EpochDayOffset);
    if (split.secondOfDay == 0) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(date.year),
                      date.month, date.day);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                  static_cast<long long>(date.year), date.month, date.day, static_cast<long long>(hour),
                  static_cast<long long>(minute), static_cast<long long>(second));
    return buffer;
}

std::optional<DateTime> parseDateTime(std::string_view text) {
    // Blanks, tabs and line breaks may surround the text; inside it only one space, between date
    // and time, is accepted.
    text = trimBlanks(text, SpacesTabsAndLineBreaks);
    size_t pos = 0;
    // The time alone is the only form whose third character is a colon.
    if (text.size() > 2 && text[2] == ':') {
        const auto time = readTime(text, pos);
        if (!time || pos != text.size())
            return std::nullopt;
        // 12:30:00 gives 45000 seconds, the serial 0.5208333.
        return DateTime::fromEpochSeconds(time->hour * 3600 + time->minute * 60 + time->second);
    }
    const auto date = readDate(text, pos);
    if (!date)
        return std::nullopt;
    TimeOfDay time;
    // Without a time, the date stands at midnight.
    if (pos != text.size()) {
        if (!expect(text, pos, ' '))
            return std::nullopt;
        const auto readTimeOfDay = readTime(text, pos);
        if (!readTimeOfDay || pos != text.size())
            return std::nullopt;
        time = *readTimeOfDay;
    }
    return DateTime::fromFields(static_cast<int>(date->year), date->month, date->day, time.hour, time.minute,
                                time.second);
}

} // namespace platform
