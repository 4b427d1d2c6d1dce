#include "MainFormHarness.h"

#include <gtest/gtest.h>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

const DateTime alarmMoment = DateTime::fromFields(2026, 3, 2, 7, 30);

// Milliseconds after the alarm moment at which the first "play" request came, or -1.
int64_t firstRingAfterMoment(MainFormHarness& h, int64_t untilMs) {
    const int64_t momentMs = alarmMoment.epochSeconds() * 1000;
    while (h.time.clock.wallMilliseconds() < momentMs + untilMs) {
        h.time.advance(10);
        if (!h.sound.calls.empty())
            return h.time.clock.wallMilliseconds() - momentMs;
    }
    return -1;
}

} // namespace

TEST(AlarmCheck, ShownWindowRingsBetweenSecondOneAndOnePointTwoOnce) {
    // Whatever the phase of the 200 ms check against the second, the ring comes in [1.0 s, 1.2 s].
    for (int phase = 0; phase < 1000; phase += 70) {
        SCOPED_TRACE(phase);
        MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 50));
        h.time.advance(phase);
        h.start();
        h.setAlarm(alarmMoment);
        h.setAlarmOn(1);
        const int64_t at = firstRingAfterMoment(h, 3000);
        EXPECT_GE(at, 1000);
        EXPECT_LE(at, 1200);
        EXPECT_TRUE(h.form().ringing());
        EXPECT_EQ(h.alarmOn(), 0);
        EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
        h.time.advance(60000);
        EXPECT_EQ(
            std::count(h.sound.calls.begin(), h.sound.calls.end(), "play C:\\Windows\\Media\\Chord.wav"), 1);
    }
}

TEST(AlarmCheck, MinimisedWindowRingsWithinTwentyOneSecondsAndComesBack) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 0));
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(1);
    h.time.advance(100);
    h.window().setWindowState(platform::WindowState::Minimized);
    EXPECT_EQ(h.timerInterval("AlarmTimer"), 20000);
    const int64_t at = firstRingAfterMoment(h, 60000);
    EXPECT_GE(at, 1000);
    EXPECT_LE(at, 21000);
    EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
    EXPECT_FALSE(h.notificationArea.shown());
    EXPECT_EQ(h.alarmOn(), 0);
}

TEST(AlarmCheck, ArmingAfterTheMomentRingsOnlyWithinTheMinute) {
    const struct {
        int secondsLate;
        bool rings;
    } cases[] = {{0, true}, {1, true}, {30, true}, {59, true}, {60, false}, {61, false}, {3600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsLate);
        MainFormHarness h(alarmMoment.addMinutes(-1));
        h.start();
        h.setAlarm(alarmMoment);
        h.time.advance(60000 + c.secondsLate * 1000LL);
        h.setAlarmOn(1);
        h.time.advance(200);
        // At second 0 the check waits for second 1; give it that second.
        if (c.secondsLate == 0)
            h.time.advance(1000);
        EXPECT_EQ(!h.sound.calls.empty(), c.rings);
        EXPECT_EQ(h.alarmOn(), c.rings ? 0 : 1) << "a missed alarm stays armed";
    }
}

TEST(AlarmCheck, UncheckingBeforeTheMomentNeverRings) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 0));
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(1);
    h.time.advance(30000);
    h.setAlarmOn(0);
    EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
    h.time.advance(120000);
    EXPECT_TRUE(h.sound.calls.empty());
}

TEST(AlarmCheck, GrayedValueArmsLikeCheckedAndTheRingClearsIt) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 58));
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(2);
    EXPECT_TRUE(h.timerEnabled("AlarmTimer"));
    h.time.advance(4000);
    EXPECT_FALSE(h.sound.calls.empty());
    EXPECT_EQ(h.alarmOn(), 0);
}

TEST(AlarmCheck, RearmingWithinTheMinuteRingsAgain) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 59));
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(1);
    h.time.advance(3000);
    ASSERT_EQ(h.sound.calls.size(), 1u);
    h.click("Command1");
    h.setAlarmOn(1);
    h.time.advance(200);
    EXPECT_EQ(h.sound.calls.back(), "play C:\\Windows\\Media\\Chord.wav");
    EXPECT_EQ(h.alarmOn(), 0);
}

TEST(AlarmCheck, NowWhileArmedRingsAtTheNextCheck) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 20));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 3, 9, 0));
    h.setAlarmOn(1);
    h.time.advance(500);
    h.click("NowBtn");
    h.time.advance(300);
    EXPECT_FALSE(h.sound.calls.empty());
}
