#include "MainFormHarness.h"
#include "TzGuard.h"
#include "platform/runtime/Numbers.h"
#include "settings/Settings.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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

// Starts the window `phase` ms into its second and arms it for the alarm moment, ten seconds ahead.
void armTenSecondsAhead(MainFormHarness& h, int phase) {
    h.time.advance(phase);
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(1);
}

} // namespace

TEST(AlarmCheck, ShownWindowRingsBetweenSecondOneAndOnePointTwoOnce) {
    // Whatever the phase of the 200 ms check against the second, the ring comes in [1.0 s, 1.2 s].
    for (int phase = 0; phase < 1000; phase += 70) {
        SCOPED_TRACE(phase);
        MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 50));
        armTenSecondsAhead(h, phase);
        const int64_t at = firstRingAfterMoment(h, 3000);
        EXPECT_GE(at, 1000);
        EXPECT_LE(at, 1200);
        EXPECT_TRUE(h.form().ringing());
        EXPECT_EQ(h.alarmOn(), 0);
        EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
        h.time.advance(60000);
        EXPECT_EQ(std::count(h.sound.calls.begin(), h.sound.calls.end(),
                             std::string("play ") + app::DefaultSoundName),
                  1);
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
    EXPECT_EQ(h.sound.calls.back(), std::string("play ") + app::DefaultSoundName);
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

namespace {

// A settings file that arms the given moment, as a user's last close left it.
std::string armedSettings(DateTime moment) {
    return "[START-UP]\r\nHours=" + platform::wholeNumberText(moment.hour()) +
           "\r\nMinutes=" + platform::wholeNumberText(moment.minute()) +
           "\r\nDate=" + platform::dateTimeText(moment.date()) + "\r\nAlarmOn=1\r\n";
}

int plays(MainFormHarness& h) {
    return static_cast<int>(
        std::count_if(h.sound.calls.begin(), h.sound.calls.end(),
                      [](const std::string& call) { return call.rfind("play", 0) == 0; }));
}

} // namespace

// The check reads the alarm moment from its caption, which the display stops refreshing while the window
// is minimised. Minimised at once, by the user or by a window-manager rule, the alarm must still ring.
TEST(AlarmCheck, MinimisedRightAfterTheFirstShowStillRings) {
    for (int delayMs : {0, 50, 99}) {
        SCOPED_TRACE(delayMs);
        MainFormHarness h(alarmMoment.addMinutes(-1));
        h.writeSettings(armedSettings(alarmMoment));
        h.start();
        h.time.advance(delayMs);
        h.window().setWindowState(platform::WindowState::Minimized);
        const int64_t at = firstRingAfterMoment(h, 80000);
        EXPECT_GE(at, 1000);
        EXPECT_LE(at, 21000);
        EXPECT_EQ(h.alarmOn(), 0);
    }
}

TEST(AlarmCheck, InputsChangedAndMinimisedAtOnceRingAtTheNewMoment) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 6, 0, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 9, 0));
    h.setAlarmOn(1);
    h.time.advance(5000);
    // The new hour and minute, then the minimise, all before the display's next tick.
    h.time.advance(40);
    h.setText("HoursTxt(0)", "7");
    h.setText("HoursTxt(1)", "30");
    h.window().setWindowState(platform::WindowState::Minimized);
    const int64_t at = firstRingAfterMoment(h, 80000);
    EXPECT_GE(at, 1000);
    EXPECT_LE(at, 21000);
}

// A suspend through the moment, a clock step or a daylight-saving gap moves the wall clock past the
// moment between two checks. The first check after the jump rings.
TEST(AlarmCheck, AJumpOfTheWallClockOverTheMomentRingsAtTheNextCheck) {
    const int64_t jumps[] = {30, 61, 600, 8 * 3600};
    for (bool minimised : {false, true}) {
        for (int64_t jump : jumps) {
            SCOPED_TRACE(std::string(minimised ? "minimised, " : "shown, ") + std::to_string(jump) + " s");
            MainFormHarness h(alarmMoment.addMinutes(-2));
            h.start();
            h.setAlarm(alarmMoment);
            h.setAlarmOn(1);
            if (minimised)
                h.window().setWindowState(platform::WindowState::Minimized);
            h.time.advanceTo(DateTime::fromEpochSeconds(alarmMoment.epochSeconds() - 5));
            ASSERT_EQ(plays(h), 0);
            h.time.clock.setWallClock(DateTime::fromEpochSeconds(alarmMoment.epochSeconds() - 5 + jump));
            h.time.advance(minimised ? 20000 : 200);
            EXPECT_EQ(plays(h), 1);
            EXPECT_EQ(h.alarmOn(), 0);
            EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
            h.time.advance(120000);
            EXPECT_EQ(plays(h), 1) << "one ring per arming";
        }
    }
}

TEST(AlarmCheck, BackwardJumpsNeverRingTwice) {
    MainFormHarness h(alarmMoment.addMinutes(-1));
    h.start();
    h.setAlarm(alarmMoment);
    h.setAlarmOn(1);
    // Back by ten minutes before the moment: nothing rings early.
    h.time.advanceTo(DateTime::fromEpochSeconds(alarmMoment.epochSeconds() - 10));
    h.time.clock.setWallClock(alarmMoment.addMinutes(-10));
    h.time.advance(60000);
    EXPECT_EQ(plays(h), 0);
    h.time.advanceTo(alarmMoment, 1300);
    EXPECT_EQ(plays(h), 1);
    h.click("Command1");
    // Back over the moment after the ring: the moment comes again, but this arming has rung.
    h.time.clock.setWallClock(alarmMoment.addMinutes(-1));
    h.time.advance(180000);
    EXPECT_EQ(plays(h), 1);
}

TEST(AlarmCheck, AMomentMovedIntoThePastIsNotAJump) {
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 20, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 40));
    h.setAlarmOn(1);
    h.time.advance(5000);
    h.setText("HoursTxt(1)", "10"); // 07:10, ten minutes ago
    h.time.advance(120000);
    EXPECT_EQ(plays(h), 0);
    EXPECT_EQ(h.alarmOn(), 1) << "the alarm stays armed, as for any missed moment";
}

TEST(AlarmCheck, DaylightSavingGapAndRepeatedHourUnderARealZone) {
    testing_support::TzGuard zone("Europe/Berlin");
    {
        SCOPED_TRACE("02:30 on the spring-forward night does not exist; it rings as the clock jumps");
        const DateTime moment = DateTime::fromFields(2026, 3, 29, 2, 30);
        MainFormHarness h(DateTime::fromFields(2026, 3, 29, 1, 58, 0));
        h.start();
        h.setAlarm(moment);
        h.setAlarmOn(1);
        h.time.advance(119000);
        ASSERT_EQ(h.time.clock.now(), DateTime::fromFields(2026, 3, 29, 1, 59, 59));
        EXPECT_EQ(plays(h), 0);
        h.time.advance(1200);
        EXPECT_EQ(h.time.clock.now().hour(), 3);
        EXPECT_EQ(plays(h), 1);
    }
    {
        SCOPED_TRACE("02:30 on the autumn night comes twice; it rings once");
        const DateTime moment = DateTime::fromFields(2026, 10, 25, 2, 30);
        MainFormHarness h(DateTime::fromFields(2026, 10, 25, 1, 50, 0));
        h.start();
        h.setAlarm(moment);
        h.setAlarmOn(1);
        h.time.advance(41 * 60 * 1000);
        EXPECT_EQ(plays(h), 1);
        h.click("Command1");
        h.time.advance(2 * 3600 * 1000);
        EXPECT_EQ(h.time.clock.now().hour(), 3) << "the repeated hour has passed";
        EXPECT_EQ(plays(h), 1);
    }
}

// Shortly before the ring, the sound player is told when it comes, so that its first sample sounds then;
// the ring itself, at the same instant, asks for the same sound as ever.
TEST(AlarmCheck, TheSoundIsPreparedForTheRingsInstant) {
    for (int phase = 0; phase < 1000; phase += 130) {
        SCOPED_TRACE(phase);
        MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 50));
        armTenSecondsAhead(h, phase);
        const int64_t ringMs = alarmMoment.epochSeconds() * 1000 + 1000;
        while (h.sound.prepared.empty() && h.time.clock.wallMilliseconds() < ringMs)
            h.time.advance(10);
        ASSERT_EQ(h.sound.prepared.size(), 1u);
        // Told at the first check within 2 s of the ring (they come every 200 ms) how long is left: the
        // sound is due at the ring's instant whatever the check's phase.
        const std::string prefix = std::string(app::DefaultSoundName) + " in ";
        ASSERT_EQ(h.sound.prepared[0].rfind(prefix, 0), 0u) << h.sound.prepared[0];
        const int64_t toldMs = std::stoll(h.sound.prepared[0].substr(prefix.size()));
        EXPECT_GT(toldMs, 1800);
        EXPECT_LE(toldMs, 2000);
        EXPECT_GE(toldMs, ringMs - h.time.clock.wallMilliseconds());
        EXPECT_TRUE(h.sound.calls.empty());
        h.time.advance(3000);
        EXPECT_EQ(h.sound.calls, std::vector<std::string>{std::string("play ") + app::DefaultSoundName});
        EXPECT_EQ(h.sound.prepared.size(), 1u);
    }
}

TEST(AlarmCheck, APreparedSoundIsCalledOffWhenTheRingWillNotCome) {
    const struct {
        const char* what;
        std::function<void(MainFormHarness&)> change;
    } cases[] = {
        {"disarmed", [](MainFormHarness& h) { h.setAlarmOn(0); }},
        {"the moment moved a minute on", [](MainFormHarness& h) { h.setAlarm(alarmMoment.addMinutes(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 58));
        h.start();
        h.setAlarm(alarmMoment);
        h.setAlarmOn(1);
        h.time.advance(1400);
        ASSERT_EQ(h.sound.prepared.size(), 1u);
        c.change(h);
        h.time.advance(400);
        EXPECT_EQ(h.sound.calls, std::vector<std::string>{"stop"});
        h.time.advance(3000);
        EXPECT_EQ(h.sound.calls, std::vector<std::string>{"stop"});
        EXPECT_FALSE(h.form().ringing());
    }
}

// Minimised, the window checks only every 20 s, yet its sound is prepared shortly before the ring and the
// ring comes at that same instant, whatever the phase of those slow checks against the moment.
TEST(AlarmCheck, AMinimisedWindowPreparesItsSoundAndRingsOnTime) {
    for (int phase = 0; phase < 20000; phase += 1300) {
        SCOPED_TRACE(phase);
        MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 28, 30));
        h.start();
        h.setAlarm(alarmMoment);
        h.setAlarmOn(1);
        h.time.advance(100 + phase);
        h.window().setWindowState(platform::WindowState::Minimized);
        ASSERT_EQ(h.timerInterval("AlarmTimer"), 20000);
        const int64_t momentMs = alarmMoment.epochSeconds() * 1000;
        int64_t preparedAtMs = -1;
        while (h.sound.calls.empty() && h.time.clock.wallMilliseconds() < momentMs + 30000) {
            h.time.advance(10);
            if (preparedAtMs < 0 && !h.sound.prepared.empty())
                preparedAtMs = h.time.clock.wallMilliseconds();
        }
        ASSERT_EQ(h.sound.prepared.size(), 1u) << "no sound prepared before the ring";
        const std::string prefix = std::string(app::DefaultSoundName) + " in ";
        ASSERT_EQ(h.sound.prepared[0].rfind(prefix, 0), 0u) << h.sound.prepared[0];
        const int64_t toldMs = std::stoll(h.sound.prepared[0].substr(prefix.size()));
        ASSERT_EQ(h.sound.calls, std::vector<std::string>{std::string("play ") + app::DefaultSoundName});
        const int64_t ringMs = h.time.clock.wallMilliseconds();
        // The ring within 200 ms of the moment's first second, as in a shown window, and the prepared sound
        // due within those same 200 ms: the device is open before the ring, which goes on with it.
        EXPECT_GE(ringMs - momentMs, 1000);
        EXPECT_LE(ringMs - momentMs, 1200);
        EXPECT_GE(preparedAtMs + toldMs, momentMs + 1000);
        EXPECT_LE(preparedAtMs + toldMs, momentMs + 1200);
        EXPECT_GT(toldMs, 1000) << "prepared too late for the device to open";
    }
}
