/*
 * Checks DateTime and its free functions against hand-worked serials. A serial counts days from 30
 * December 1899, with the time of day as its fraction. Before that epoch, the fraction's size, not
 * its sign, gives the time of day, and many cases probe both sides of day 0. The tests pin field
 * extraction and building from fields, a walk over every day from year 100 to 9999, and month
 * lengths and validity. They also cover dropping the time of day, second-based arithmetic, and
 * writing and reading the three text forms. One test swaps the global C and C++ locales and
 * restores both before it asserts.
 */
#include "platform/runtime/DateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Seconds per day, used to turn a count of seconds into a serial fraction; for example, 86399.0 /
// Day is one second short of a whole day.
constexpr int64_t Day = 86400;

struct Fields {
    int year, month, day, hour, minute, second;
};

// Each field is compared separately, so a failure names the field that differs.
void expectFields(DateTime value, const Fields& f) {
    EXPECT_EQ(value.year(), f.year);
    EXPECT_EQ(value.month(), f.month);
    EXPECT_EQ(value.day(), f.day);
    EXPECT_EQ(value.hour(), f.hour);
    EXPECT_EQ(value.minute(), f.minute);
    EXPECT_EQ(value.second(), f.second);
}

DateTime at(const Fields& f) {
    return DateTime::fromFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

} // namespace

TEST(DateTimeFields, KnownSerials) {
    struct Case {
        double serial;
        Fields fields;
    };
    // Worked case: -1.25 has integer part -1, which is 29 December, and fraction 0.25, which is
    // 06:00. Likewise -2.75 is 28 December at 18:00. For 0.99999999, about 86399.999 seconds
    // rounds to 86400, which is 31 December at midnight. -1.99999999 is day -1 plus nearly a whole
    // day, so it rounds to 30 December at midnight.
    const std::vector<Case> cases = {
        {0, {1899, 12, 30, 0, 0, 0}},
        {1, {1899, 12, 31, 0, 0, 0}},
        {2, {1900, 1, 1, 0, 0, 0}},
        // 1900 is no leap year: day 60 is 28 February and day 61 is 1 March.
        {60, {1900, 2, 28, 0, 0, 0}},
        {61, {1900, 3, 1, 0, 0, 0}},
        {25569, {1970, 1, 1, 0, 0, 0}},
        {36526, {2000, 1, 1, 0, 0, 0}},
        {36585, {2000, 2, 29, 0, 0, 0}},
        {45292.75, {2024, 1, 1, 18, 0, 0}},
        {45351.5, {2024, 2, 29, 12, 0, 0}},
        {2958465 + 86399.0 / Day, {9999, 12, 31, 23, 59, 59}},
        {-657434, {100, 1, 1, 0, 0, 0}},
        // Before the epoch the integer part is the day and the fraction's size the time of day.
        {-1, {1899, 12, 29, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},
        {-2.75, {1899, 12, 28, 18, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0}},
        {0.5, {1899, 12, 30, 12, 0, 0}},
        // Fields round to the nearest second, carrying into the next day.
        {0.5 + 0.4 / Day, {1899, 12, 30, 12, 0, 0}},
        {0.5 + 0.6 / Day, {1899, 12, 30, 12, 0, 1}},
        {0.99999999, {1899, 12, 31, 0, 0, 0}},
        {-1.99999999, {1899, 12, 30, 0, 0, 0}},
        {36526 - 0.3 / Day, {2000, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        expectFields(DateTime::fromSerial(c.serial), c.fields);
    }
}

TEST(DateTimeFields, FromFieldsGivesTheClassicSerials) {
    EXPECT_EQ(DateTime::fromFields(1899, 12, 30).serial, 0);
    EXPECT_EQ(DateTime::fromFields(2000, 1, 1).serial, 36526);
    // -1.25 and 0.5 are exact in binary, so plain equality holds.
    EXPECT_EQ(DateTime::fromFields(1899, 12, 29, 6).serial, -1.25);
    EXPECT_EQ(DateTime::fromFields(1899, 12, 30, 12).serial, 0.5);
    // These two are the ends of the supported range, years 100 and 9999.
    EXPECT_EQ(DateTime::fromFields(100, 1, 1).serial, -657434);
    EXPECT_EQ(DateTime::fromFields(9999, 12, 31).serial, 2958465);
    EXPECT_DOUBLE_EQ(DateTime::fromFields(2024, 2, 29, 7, 30, 0).serial, 45351 + 7.5 / 24);
}

// Walks every day from 1 January 100 to 31 December 9999 with a plain calendar counter, so the fields
// are checked against an algorithm independent of the one under test.
TEST(DateTimeFields, EveryDayFromYear100To9999) {
    // The Gregorian rule: every fourth year, except centuries not divisible by 400.
    auto isLeap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 100, month = 1, day = 1;
    int64_t failures = 0;
    // The walk spans 3615900 serials, one for each day; it stops after five failures so that a
    // broken conversion does not flood the output.
    for (int64_t serial = -657434; serial <= 2958465 && failures < 5; ++serial) {
        const DateTime value = DateTime::fromSerial(static_cast<double>(serial));
        if (value.year() != year || value.month() != month || value.day() != day) {
            ADD_FAILURE() << "serial " << serial << " gives " << value.year() << "-" << value.month() << "-"
                          << value.day() << ", expected " << year << "-" << month << "-" << day;
            ++failures;
        }
        // The leap day is added only to February of a leap year.
        if (++day > lengths[month - 1] + (month == 2 && isLeap(year) ? 1 : 0)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // After 31 December 9999 the counter rolls into 10000, which proves the walk covered exactly
    // one serial per calendar day.
    EXPECT_EQ(year, 10000);
}

TEST(DateTimeFields, ValidDatesAndMonthLengths) {
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 2), 28);
    // 1900 is divisible by 100 but not by 400, so it has no leap day, while 2000 does.
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 4), 30);
    EXPECT_EQ(daysInMonth(2023, 12), 31);
    EXPECT_TRUE(isValidDate(100, 1, 1));
    EXPECT_TRUE(isValidDate(9999, 12, 31));
    EXPECT_TRUE(isValidDate(2024, 2, 29));
    // Years outside 100 to 9999 are invalid even when the day and month exist.
    EXPECT_FALSE(isValidDate(99, 12, 31));
    EXPECT_FALSE(isValidDate(10000, 1, 1));
    EXPECT_FALSE(isValidDate(2023, 2, 29));
    EXPECT_FALSE(isValidDate(2023, 13, 1));
    EXPECT_FALSE(isValidDate(2023, 0, 1));
    EXPECT_FALSE(isValidDate(2023, 4, 31));
    EXPECT_FALSE(isValidDate(2023, 4, 0));
}

TEST(DateTimeFields, DateDropsTheTimeOfDay) {
    EXPECT_EQ(DateTime::fromSerial(2.75).date().serial, 2);
    // Dropping 06:00 from -1.25 gives -1, not -2: the day is the integer part, not the floor.
    EXPECT_EQ(DateTime::fromSerial(-1.25).date().serial, -1);
    // -0.5 is noon of day 0, so its date is 0.
    EXPECT_EQ(DateTime::fromSerial(-0.5).date().serial, 0);
    EXPECT_EQ(at({2024, 2, 29, 23, 59, 59}).date(), DateTime::fromFields(2024, 2, 29));
}

TEST(DateTimeArithmetic, SecondsBetweenCountsWallClockSeconds) {
    struct Case {
        Fields from;
        Fields to;
        int64_t seconds;
    };
    // Worked case: from 07:56:56 to 10:00:00 the next day is 26 h 3 min 4 s, or 93600 + 184 =
    // 93784. 3615899 is 2958465 - (-657434), the number of days between the range ends. 27759 is
    // 76 years of 365 days plus 19 leap days, 2024 to 2096.
    const std::vector<Case> cases = {
        {{2024, 1, 1, 7, 56, 56}, {2024, 1, 2, 10, 0, 0}, 93784},
        {{2024, 1, 2, 10, 0, 0}, {2024, 1, 1, 7, 56, 56}, -93784},
        {{2024, 3, 1, 0, 0, 0}, {2024, 3, 1, 0, 0, 0}, 0},
        // Across the epoch, where the serials' fractions count the other way.
        {{1899, 12, 29, 6, 0, 0}, {1899, 12, 30, 12, 0, 0}, 30 * 3600},
        {{1899, 12, 29, 23, 59, 59}, {1899, 12, 30, 0, 0, 0}, 1},
        {{1899, 12, 28, 18, 0, 0}, {1899, 12, 29, 6, 0, 0}, 12 * 3600},
        // Leap days.
        {{2024, 2, 28, 12, 0, 0}, {2024, 3, 1, 12, 0, 0}, 2 * Day},
        {{2023, 2, 28, 12, 0, 0}, {2023, 3, 1, 12, 0, 0}, Day},
        {{1900, 2, 28, 0, 0, 0}, {1900, 3, 1, 0, 0, 0}, Day},
        // Far beyond the 32-bit range.
        {{100, 1, 1, 0, 0, 0}, {9999, 12, 31, 23, 59, 59}, 3615899 * Day + 86399},
        {{9999, 12, 31, 23, 59, 59}, {100, 1, 1, 0, 0, 0}, -(3615899 * Day + 86399)},
        {{2024, 1, 1, 0, 0, 0}, {2100, 1, 1, 0, 0, 1}, 27759 * Day + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(secondsBetween(at(c.from), at(c.to)), c.seconds);
    }
}

TEST(DateTimeArithmetic, SecondsBetweenRoundsEachValueToTheSecond) {
    // 0.4 seconds rounds down to 0 and 10.6 rounds up to 11, so the difference is 11 and not the
    // rounded raw 10.2.
    const DateTime from = DateTime::fromSerial(1 + 0.4 / Day);
    const DateTime to = DateTime::fromSerial(1 + 10.6 / Day);
    EXPECT_EQ(secondsBetween(from, to), 11);
}

TEST(DateTimeArithmetic, AddingHoursAndMinutesMovesTheWallClock) {
    struct Case {
        Fields start;
        int64_t hours;
        int64_t minutes;
        Fields result;
    };
    // Several cases cross the epoch in either direction, such as 00:30 on 30 December minus 90
    // minutes. The last case adds the full range less one minute, moving from 100-01-01 to
    // 9999-12-31 23:59.
    const std::vector<Case> cases = {
        {{2024, 3, 2, 0, 0, 0}, 7, 30, {2024, 3, 2, 7, 30, 0}},
        {{2024, 2, 28, 23, 0, 0}, 1, 0, {2024, 2, 29, 0, 0, 0}},
        {{2023, 2, 28, 23, 0, 0}, 1, 0, {2023, 3, 1, 0, 0, 0}},
        {{2024, 12, 31, 23, 59, 0}, 0, 1, {2025, 1, 1, 0, 0, 0}},
        {{1899, 12, 29, 23, 0, 0}, 2, 0, {1899, 12, 30, 1, 0, 0}},
        {{1899, 12, 30, 0, 30, 0}, 0, -90, {1899, 12, 29, 23, 0, 0}},
        {{1899, 12, 30, 12, 0, 0}, -36, 0, {1899, 12, 29, 0, 0, 0}},
        {{1899, 12, 28, 18, 0, 0}, 24, 0, {1899, 12, 29, 18, 0, 0}},
        {{2024, 1, 1, 0, 0, 0}, 23, 59, {2024, 1, 1, 23, 59, 0}},
        {{100, 1, 1, 0, 0, 0}, 3615899LL * 24 + 23, 59, {9999, 12, 31, 23, 59, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dateTimeText(at(c.start)) + " + " + std::to_string(c.hours) + " h " +
                     std::to_string(c.minutes) + " min");
        const DateTime moved = at(c.start).addHours(c.hours).addMinutes(c.minutes);
        expectFields(moved, c.result);
        // The whole value must also equal the one built from the expected fields, not just its
        // read-back fields.
        EXPECT_EQ(moved, at(c.result));
    }
}

TEST(DateTimeText, WritesTheThreeForms) {
    struct Case {
        double serial;
        std::string text;
    };
    // The output form follows the value. Day 0 writes only the time, so serial 0 writes
    // "00:00:00". A midnight writes only the date, so serial 1 writes "1899-12-31". Anything else
    // writes both. The year is padded to four digits, as in "0100-01-01".
    const std::vector<Case> cases = {
        {0, "00:00:00"},
        {0.5, "12:00:00"},
        {-0.5, "12:00:00"},
        {0.75 + 1.0 / Day, "18:00:01"},
        {86399.0 / Day, "23:59:59"},
        {1, "1899-12-31"},
        {-1, "1899-12-29"},
        {-1.25, "1899-12-29 06:00:00"},
        {36526, "2000-01-01"},
        {36526 + 1.0 / Day, "2000-01-01 00:00:01"},
        {45351.5, "2024-02-29 12:00:00"},
        {45292 + (7 * 3600 + 56 * 60 + 56.0) / Day, "2024-01-01 07:56:56"},
        {-657434, "0100-01-01"},
        // Before the epoch the time of day is subtracted: noon of day -657434 is -657434.5.
        {-657434.5, "0100-01-01 12:00:00"},
        {-657434 + 0.5, "0100-01-02 12:00:00"},
        {2958465 + 86399.0 / Day, "9999-12-31 23:59:59"},
        // Rounded to the second first: almost a whole day is the next day's midnight.
        {0.99999999, "1899-12-31"},
        {0.4 / Day, "00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateTimeText(DateTime::fromSerial(c.serial)), c.text);
    }
}

TEST(DateTimeText, ReadsTheThreeForms) {
    struct Case {
        std::string text;
        Fields fields;
    };
    // Surrounding spaces, tabs and CR LF are trimmed, and a time with no date reads as day 0, 30
    // December 1899.
    const std::vector<Case> cases = {
        {"2024-02-29 12:00:00", {2024, 2, 29, 12, 0, 0}},
        {"  2024-02-29 12:00:00 ", {2024, 2, 29, 12, 0, 0}},
        {"2024-02-29", {2024, 2, 29, 0, 0, 0}},
        {"2000-02-29", {2000, 2, 29, 0, 0, 0}},
        {"\t00:00:00\r\n", {1899, 12, 30, 0, 0, 0}},
        {"23:59:59", {1899, 12, 30, 23, 59, 59}},
        {"1899-12-29 06:00:00", {1899, 12, 29, 6, 0, 0}},
        {"1899-12-30 12:00:00", {1899, 12, 30, 12, 0, 0}},
        {"0100-01-01", {100, 1, 1, 0, 0, 0}},
        {"9999-12-31 23:59:59", {9999, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parseDateTime(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, at(c.fields));
    }
    // Text read before the epoch gives the same negative serial that fromFields does.
    EXPECT_EQ(parseDateTime("1899-12-29 06:00:00")->serial, -1.25);
    EXPECT_EQ(parseDateTime("12:00:00")->serial, 0.5);
}

TEST(DateTimeText, RejectsEverythingElse) {
    // Rejected: impossible dates, years outside 100 to 9999, 24 as an hour and 60 as a minute or
    // second, and unpadded or short fields. Also rejected are other separators, a T, two spaces or
    // a newline between date and time, a missing seconds field, a 12-hour suffix, trailing
    // characters, signs, and bare numbers.
    for (const char* text : {"",
                             "   ",
                             "2024-02-30",
                             "2023-02-29",
                             "1900-02-29",
                             "2024-13-01",
                             "2024-00-10",
                             "2024-01-00",
                             "2024-04-31",
                             "0099-12-31",
                             "10000-01-01",
                             "24:00:00",
                             "12:60:00",
                             "12:00:60",
                             "2024-1-5",
                             "24-01-05",
                             "2024/01/05",
                             "01/05/2024",
                             "2024-01-05T10:00:00",
                             "2024-01-05  10:00:00",
                             "2024-01-05 10:00",
                             "2024-01-05 24:00:00",
                             "10:00",
                             "1:02:03",
                             "10:00:00 PM",
                             "2024-01-05 10:00:00x",
                             "-2024-01-05",
                             "+10:00:00",
                             "2024-01-05 -1:00:00",
                             "1e3",
                             "45351.5",
                             "2024-01-05\n10:00:00"}) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        EXPECT_FALSE(parseDateTime(text).has_value());
    }
}

// Whatever is written reads back to the same second, on both sides of the epoch and at the ends of the
// supported range.
TEST(DateTimeText, RoundTripsToTheSecond) {
    std::vector<double> serials = {0,
                                   0.5,
                                   -0.5,
                                   -1.25,
                                   -1,
                                   1,
                                   59.999,
                                   60,
                                   61,
                                   36585.25,
                                   45351,
                                   45351.999988,
                                   -657434,
                                   -657434 + 0.25,
                                   2958465.999988,
                                   -0.0001,
                                   -1.0001,
                                   0.0001};
    // A stride of 7777777 seconds (not a whole number of days or minutes) covers every time of day.
    for (int64_t seconds = -657434 * Day; seconds <= 2958465 * Day; seconds += 7777777)
        serials.push_back(DateTime::fromEpochSeconds(seconds).serial);
    // Serials that do not sit on a whole second.
    for (double serial = -657434.123; serial < 2958465; serial += 9876.54321)
        serials.push_back(serial);

    // Three checks per serial: the same epoch seconds, a zero difference, and identical text when
    // written again.
    for (const double serial : serials) {
        const DateTime value = DateTime::fromSerial(serial);
        const std::string text = dateTimeText(value);
        SCOPED_TRACE(std::to_string(serial) + " -> " + text);
        const auto read = parseDateTime(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->epochSeconds(), value.epochSeconds());
        EXPECT_EQ(secondsBetween(value, *read), 0);
        EXPECT_EQ(dateTimeText(*read), text);
    }
}

TEST(DateTimeText, EpochSecondsRoundTrip) {
    for (const int64_t seconds : {int64_t{0}, int64_t{1}, int64_t{-1}, -Day, -Day - 1, -64800 - Day,
                                  int64_t{43200}, 2958465 * Day + 86399, -657434 * Day}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(DateTime::fromEpochSeconds(seconds).epochSeconds(), seconds);
    }
    // Epoch seconds count from 1899-12-30 00:00, so -64800, which is -18 h, is 29 December at
    // 06:00, serial -1.25.
    EXPECT_EQ(DateTime::fromEpochSeconds(-64800).serial, -1.25);
    EXPECT_EQ(DateTime::fromEpochSeconds(-Day).serial, -1);
}

TEST(DateTimeText, SameInACommaLocale) {
    const std::vector<double> serials = {0, 0.5, -1.25, 45351.5, 2958465 + 86399.0 / Day, -657434};
    std::vector<std::string> before;
    for (const double serial : serials)
        before.push_back(dateTimeText(DateTime::fromSerial(serial)));

    // Both global locales are saved; text code might consult either one.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    const std::locale savedCpp;
    std::string active;
    // Names are tried in order, and the first that setlocale accepts wins; a refused name leaves
    // the locale as it was, so the skip below has nothing to restore.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            active = name;
            break;
        }
    }
    if (active.empty())
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE and fr_FR)";
    // The C++ global locale is switched too, so both the C and C++ paths see a decimal comma.
    std::locale::global(std::locale(active.c_str()));

    std::vector<std::string> after;
    for (const double serial : serials)
        after.push_back(dateTimeText(DateTime::fromSerial(serial)));
    const auto read = parseDateTime("2024-02-29 12:00:00");

    // Both locales are restored before any assertion, so a failing ASSERT cannot leave the comma
    // locale set for later tests.
    std::locale::global(savedCpp);
    std::setlocale(LC_ALL, savedC.c_str());

    EXPECT_EQ(after, before);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->serial, 45351.5);
}
