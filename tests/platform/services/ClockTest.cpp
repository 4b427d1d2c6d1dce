/*
 * Checks that the real clock's wall time matches the C library's local time under several TZ zones
 * and that its elapsed seconds never decrease, and that the manual clock moves wall and elapsed
 * time together except when the wall time is set.
 */
#include "ManualClock.h"
#include "TzGuard.h"
#include "platform/services/RealClock.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace platform;

TEST(Clock, RealClockGivesLocalWallTimeInTheZoneOfTZ) {
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        testing_support::TzGuard guard(zone);
        RealClock clock;
        const std::time_t before = std::time(nullptr);
        const DateTime now = clock.now();
        std::tm local{};
        localtime_r(&before, &local);
        // Within a second of the C library's own reading (the second may tick between the two).
        const DateTime expected = DateTime::fromFields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                       local.tm_hour, local.tm_min, local.tm_sec);
        // The C time is read first, so a gap of 0 or 1 second is allowed for a tick between the
        // reads; any other gap means now() disagrees with localtime_r in this zone.
        const int64_t apart = secondsBetween(expected, now);
        EXPECT_GE(apart, 0);
        EXPECT_LE(apart, 1);
    }
}

TEST(Clock, ElapsedSecondsNeverGoBackward) {
    RealClock clock;
    double last = clock.elapsedSeconds();
    for (int i = 0; i < 10000; ++i) {
        const double now = clock.elapsedSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Clock, ManualClockMovesWallAndElapsedTogetherButSetsWallAlone) {
    ManualClock clock(DateTime::fromFields(2026, 12, 31, 23, 59, 59));
    const double start = clock.elapsedSeconds();
    // The advance is in milliseconds: 1500 takes 23:59:59 to 00:00:00.5 of the next year, now()
    // drops the half second, and elapsed time gains 1.5.
    clock.advance(1500);
    EXPECT_EQ(clock.now(), DateTime::fromFields(2027, 1, 1, 0, 0, 0)) << "whole seconds, cut down";
    EXPECT_DOUBLE_EQ(clock.elapsedSeconds() - start, 1.5);
    // Setting the wall clock back leaves elapsed time at start plus 1.5.
    clock.setWallClock(DateTime::fromFields(2020, 1, 1));
    EXPECT_EQ(clock.now(), DateTime::fromFields(2020, 1, 1));
    EXPECT_DOUBLE_EQ(clock.elapsedSeconds() - start, 1.5);
}
