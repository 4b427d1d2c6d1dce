/*
 * Checks the main form's clock captions and its Now button, with a harness that runs the form in
 * virtual time. timeLeftText splits signed seconds into days and h:m:s, and the tests expect each
 * field cut toward zero and carrying the sign. Each tick writes the present, the alarm moment and
 * that difference into captions, so each test advances the virtual clock before it reads them.
 */
#include "MainFormHarness.h"

#include "alarm/TimeLeftText.h"
#include "platform/forms/MonthCalendar.h"

#include <gtest/gtest.h>

using platform::DateTime;
using testing_support::MainFormHarness;

// Worked cases: -3725 is -(1 h 2 min 5 s), so each field is negative and the days stay 0.
// 3000000000 is 34722 days (2,999,980,800 s) plus 19,200 s, which is 5:20:0, a count beyond 32
// bits.
TEST(ClockDisplay, TimeLeftTextTruncatesTowardZeroWithTheSignOnEveryField) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0    0:0:0"},        {59, "0    0:0:59"},
        {3600, "0    1:0:0"},     {86400, "1    0:0:0"},
        {-30, "0    0:0:-30"},    {-3725, "0    -1:-2:-5"},
        {-90000, "-1    -1:0:0"}, {93784, "1    2:3:4"},
        {-59, "0    0:0:-59"},    {3000000000LL, "34722    5:20:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(app::timeLeftText(c.seconds), c.text);
    }
}

// The alarm is 1 day 2 h 3 min 4 s after 07:56:56, which is 93784 s, the same sum as the table's
// last positive case.
TEST(ClockDisplay, EachTickShowsNowTheAlarmMomentAndTheTimeLeft) {
    MainFormHarness h(DateTime::fromFields(2026, 1, 1, 7, 56, 55));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 1, 2, 10, 0));
    h.time.advance(1000); // the tick at 07:56:56
    EXPECT_EQ(h.caption("TimeNow"), "2026-01-01 07:56:56");
    EXPECT_EQ(h.caption("AlarmTime"), "2026-01-02 10:00:00");
    EXPECT_EQ(h.caption("DifferenceLbl"), "1    2:3:4");
}

TEST(ClockDisplay, MidnightAlarmShowsTheDateAloneAndPastAlarmsCountNegative) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 1, 2, 5));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 0, 0));
    h.time.advance(100);
    EXPECT_EQ(h.caption("AlarmTime"), "2026-03-02");
    EXPECT_EQ(h.caption("DifferenceLbl"), "0    -1:-2:-5");
}

// The upper date gives 2912382 days (251,629,804,800 s) plus 43,140 s, which is 11 h 59 min.
TEST(ClockDisplay, FarAwayDaysShowExactValues) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 12, 0, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(9999, 12, 31, 23, 59));
    h.time.advance(100);
    EXPECT_EQ(h.caption("AlarmTime"), "9999-12-31 23:59:00");
    // 251,629,847,940 seconds: far past what 32 bits hold.
    EXPECT_EQ(h.caption("DifferenceLbl"), "2912382    11:59:0");
    h.setAlarm(DateTime::fromFields(100, 1, 1, 0, 0));
    h.time.advance(100);
    EXPECT_EQ(h.caption("AlarmTime"), "0100-01-01");
    // -60,783,912,000 seconds.
    EXPECT_EQ(h.caption("DifferenceLbl"), "-703517    -12:0:0");
}

// The earlier alarm stood on the 31st, a day that February 2027 lacks, so Now must still land on
// the 28th. The minute is copied without the seconds, so the difference is -42 s.
TEST(ClockDisplay, NowCopiesThePresentIntoTheAlarmInputs) {
    MainFormHarness h(DateTime::fromFields(2027, 2, 28, 7, 5, 42));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 1, 31, 12, 30)); // the 31st: February has no such day
    h.click("NowBtn");
    EXPECT_EQ(h.text("HoursTxt(0)"), "7");
    EXPECT_EQ(h.text("HoursTxt(1)"), "5");
    EXPECT_EQ(h.window().control<platform::MonthCalendar>("Calendar1").value(),
              DateTime::fromFields(2027, 2, 28));
    h.time.advance(100);
    EXPECT_EQ(h.caption("AlarmTime"), "2027-02-28 07:05:00");
    EXPECT_EQ(h.caption("DifferenceLbl"), "0    0:0:-42");
}

// Each clock reading steps 1 ms from 23:59:59.999, so a second reading would fall in 2027. The
// hour, minute and date expected here all come from the single first reading.
TEST(ClockDisplay, NowTakesOneInstantEvenAsTheYearTurns) {
    MainFormHarness h(DateTime::fromFields(2026, 12, 31, 23, 59, 59));
    h.start();
    h.time.clock.setWallClock(DateTime::fromFields(2026, 12, 31, 23, 59, 59), 999);
    h.time.clock.setStepPerReading(1);
    h.click("NowBtn");
    EXPECT_EQ(h.text("HoursTxt(0)"), "23");
    EXPECT_EQ(h.text("HoursTxt(1)"), "59");
    EXPECT_EQ(h.window().control<platform::MonthCalendar>("Calendar1").value(),
              DateTime::fromFields(2026, 12, 31))
        << "the hour of the old year with the day of the new one";
}

// While minimised, the captions keep their last text. After restore, the next tick shows 5.2 s of
// elapsed time cut to 07:00:05.
TEST(ClockDisplay, MinimisedCaptionsStandStillAndCatchUpOnReturn) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 0, 0));
    h.start();
    h.time.advance(100);
    const std::string before = h.caption("TimeNow");
    h.window().setWindowState(platform::WindowState::Minimized);
    h.time.advance(5000);
    EXPECT_EQ(h.caption("TimeNow"), before);
    h.window().setWindowState(platform::WindowState::Normal);
    h.time.advance(100);
    EXPECT_EQ(h.caption("TimeNow"), "2026-03-02 07:00:05");
}
