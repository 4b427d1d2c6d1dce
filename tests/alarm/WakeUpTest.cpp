#include "MainFormHarness.h"
#include "TzGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using platform::DateTime;
using testing_support::MainFormHarness;
using testing_support::TzGuard;

namespace {

// 07:30 and 07:45 on 2 March 2026 in Berlin (CET, UTC+1), as moments on the system clock.
const std::chrono::sys_seconds at0730{std::chrono::seconds(1772433000)};
const std::chrono::sys_seconds at0745{std::chrono::seconds(1772433900)};

} // namespace

TEST(WakeUp, FollowsTheArmedMomentAndEndsOnDisarm) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 0, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.time.advance(1000);
    EXPECT_TRUE(h.wakeUp.calls.empty()) << "no wake-up while the alarm is off";

    h.setAlarmOn(1);
    h.time.advance(1000);
    EXPECT_EQ(h.wakeUp.moment, at0730);

    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 45));
    h.time.advance(1000);
    EXPECT_EQ(h.wakeUp.moment, at0745) << "a moment changed while armed moves the wake-up";

    h.setAlarmOn(0);
    EXPECT_EQ(h.wakeUp.calls.back(), "disarm");
    EXPECT_FALSE(h.wakeUp.moment);
}

TEST(WakeUp, EndsAtTheRingAndIsNeverSetForAMomentAlreadyPassed) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    h.time.advance(1000);
    ASSERT_TRUE(h.wakeUp.moment);
    h.time.advance(62000);
    ASSERT_TRUE(h.form().ringing());
    EXPECT_FALSE(h.wakeUp.moment) << "the ring ends the wake-up";

    // Armed again with the moment now two minutes past: it will not ring, so nothing wakes the computer.
    h.wakeUp.calls.clear();
    h.setAlarmOn(1);
    h.time.advance(5000);
    EXPECT_FALSE(h.wakeUp.moment);
    for (const std::string& call : h.wakeUp.calls)
        EXPECT_EQ(call, "disarm");
}

TEST(WakeUp, TheCloseEndsTheWakeUp) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 0, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    h.time.advance(1000);
    ASSERT_TRUE(h.wakeUp.moment);
    h.form().close();
    EXPECT_FALSE(h.wakeUp.moment);
}

TEST(SleepInhibitor, HeldWhileRingingAndReleasedByStopOrClose) {
    struct Case {
        const char* name;
        bool closeInsteadOfStop;
    };
    for (const Case& c : {Case{"Stop", false}, Case{"close", true}}) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        h.start();
        EXPECT_FALSE(h.sleepInhibitor.held) << "nothing is held before a ring";
        h.click("asdgf");
        EXPECT_TRUE(h.sleepInhibitor.held);
        h.time.advance(5000);
        EXPECT_TRUE(h.sleepInhibitor.held) << "held through the blinking";
        if (c.closeInsteadOfStop) {
            h.form().close();
        } else {
            while (!h.window().visible())
                h.time.advance(100);
            h.click("Command1");
        }
        EXPECT_FALSE(h.sleepInhibitor.held);
    }
}

// ---- The wake from a suspend ----
//
// A suspend stops Qt's timers while the wall clock goes on: in virtual time the wall clock is set forward
// and no timer tick passes. The computer tells of its wake in two ways, logind's resume signal and the wake
// helper's end at the wake-up time; both run the alarm check at once.

namespace {

const DateTime moment0730 = DateTime::fromFields(2026, 3, 2, 7, 30);
// The first second in which the alarm rings.
const DateTime firstSecond = DateTime::fromFields(2026, 3, 2, 7, 30, 1);

enum class WakeSignal { Resume, WakeUpTime };

const char* nameOf(WakeSignal signal) {
    return signal == WakeSignal::Resume ? "logind's resume" : "the wake helper's end";
}

// The computer sleeps until `wakeAt` and then tells of its wake.
void sleepUntil(MainFormHarness& h, DateTime wakeAt, WakeSignal signal, int milliseconds = 0) {
    h.time.clock.setWallClock(wakeAt, milliseconds);
    if (signal == WakeSignal::Resume)
        h.sleepInhibitor.resume();
    else
        h.wakeUp.wakeUpTimeComes();
}

// Armed for 07:30 at 07:00, shown or minimised, with the checks' pace running as a user would leave it.
void armFor0730(MainFormHarness& h, bool minimised) {
    h.start();
    h.setAlarm(moment0730);
    h.setAlarmOn(1);
    if (minimised)
        h.window().setWindowState(platform::WindowState::Minimized);
    h.time.advance(25300);
}

} // namespace

TEST(WakeFromSuspend, AResumeAfterTheMomentRingsAtOnce) {
    TzGuard zone("Europe/Berlin");
    for (bool minimised : {true, false}) {
        for (int sleptPast : {5, 50, 3600}) {
            SCOPED_TRACE(std::string(minimised ? "minimised" : "shown") + ", woken " +
                         std::to_string(sleptPast) + " s after the moment");
            MainFormHarness h;
            armFor0730(h, minimised);
            ASSERT_TRUE(h.sleepInhibitor.watching) << "an armed moment ahead listens for the wake";

            sleepUntil(h, DateTime::fromEpochSeconds(moment0730.epochSeconds() + sleptPast),
                       WakeSignal::Resume);
            EXPECT_TRUE(h.form().ringing()) << "no tick has passed since the wake";
            EXPECT_EQ(h.sound.calls, std::vector<std::string>{"play " + h.caption("SoundLbl")});
            EXPECT_TRUE(h.sleepInhibitor.held);
            EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp);
            EXPECT_FALSE(h.sleepInhibitor.watching);

            while (!h.window().visible())
                h.time.advance(100);
            h.click("Command1");
            EXPECT_FALSE(h.sleepInhibitor.held);
            EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp) << "the Stop ends the wake-up's lock";
        }
    }
}

// The helper wakes the computer 30 s before the moment. From then until the ring ends the computer is kept
// from suspending, and the ring comes at the moment's first second, also in a minimised window whose
// checks run 20 s apart.
TEST(WakeFromSuspend, TheWakeUpBeforeTheMomentHoldsTheComputerAwakeAndRingsOnTime) {
    TzGuard zone("Europe/Berlin");
    for (bool minimised : {true, false}) {
        for (WakeSignal signal : {WakeSignal::WakeUpTime, WakeSignal::Resume}) {
            for (int lateMs : {0, 400, 900}) {
                SCOPED_TRACE(std::string(minimised ? "minimised, " : "shown, ") + nameOf(signal) + ", " +
                             std::to_string(lateMs) + " ms into the second");
                MainFormHarness h;
                armFor0730(h, minimised);
                EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp);

                sleepUntil(h, DateTime::fromFields(2026, 3, 2, 7, 29, 30), signal, lateMs);
                EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp) << "taken at the wake-up";
                EXPECT_FALSE(h.sleepInhibitor.held) << "the ring's own lock waits for the ring";
                EXPECT_FALSE(h.form().ringing());

                h.time.advanceTo(moment0730, 999);
                EXPECT_FALSE(h.form().ringing()) << "rang before the moment had passed";
                EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp);
                h.time.advanceTo(firstSecond, 999);
                EXPECT_TRUE(h.form().ringing()) << "no ring within the moment's first second";
                EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp);

                h.time.advance(60000);
                EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp) << "held while the ring goes on";
                while (!h.window().visible())
                    h.time.advance(100);
                h.click("Command1");
                EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp);
                EXPECT_EQ(h.sound.calls.size(), 2u)
                    << "one ring, one stop: " << testing::PrintToString(h.sound.calls);
            }
        }
    }
}

// The wake-up's lock is never held past the alarm's end: every way out of the wait for the ring lets the
// computer sleep again.
TEST(WakeFromSuspend, TheWakeUpsLockEndsWithEveryWayOutOfTheWait) {
    TzGuard zone("Europe/Berlin");
    struct Case {
        const char* name;
        std::function<void(MainFormHarness&)> act;
    };
    const Case cases[] = {
        {"disarmed", [](MainFormHarness& h) { h.setAlarmOn(0); }},
        {"the moment moved an hour later",
         [](MainFormHarness& h) {
             h.window().setWindowState(platform::WindowState::Normal);
             h.setAlarm(moment0730.addMinutes(60));
             h.time.advance(400);
         }},
        {"the wall clock set back an hour",
         [](MainFormHarness& h) {
             h.time.clock.setWallClock(DateTime::fromFields(2026, 3, 2, 6, 29, 40));
             h.time.advance(20000);
         }},
        {"the moment moved into the past",
         [](MainFormHarness& h) {
             h.window().setWindowState(platform::WindowState::Normal);
             h.setAlarm(moment0730.addMinutes(-5));
             h.time.advance(400);
         }},
        {"the close", [](MainFormHarness& h) { h.form().close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h;
        armFor0730(h, true);
        sleepUntil(h, DateTime::fromFields(2026, 3, 2, 7, 29, 30), WakeSignal::WakeUpTime);
        ASSERT_TRUE(h.sleepInhibitor.heldForWakeUp);
        c.act(h);
        EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp);
        if (h.closed)
            continue;
        h.time.advance(120000);
        EXPECT_FALSE(h.form().ringing());
        EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp);
    }
}

TEST(WakeFromSuspend, AWakeLongBeforeTheMomentChecksButHoldsNothing) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h;
    armFor0730(h, true);
    sleepUntil(h, DateTime::fromFields(2026, 3, 2, 7, 25, 0), WakeSignal::Resume);
    EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp) << "the lid opened five minutes early";
    EXPECT_EQ(h.caption("AlarmTime"), "2026-03-02 07:30:00");
    EXPECT_TRUE(h.sleepInhibitor.watching);

    // Disarmed, the clock no longer listens, and a wake after the moment rings nothing.
    h.setAlarmOn(0);
    EXPECT_FALSE(h.sleepInhibitor.watching);
    h.time.clock.setWallClock(DateTime::fromFields(2026, 3, 2, 7, 35, 0));
    h.sleepInhibitor.onResume();
    EXPECT_FALSE(h.form().ringing());
    EXPECT_FALSE(h.sleepInhibitor.heldForWakeUp);
}

TEST(WakeFromSuspend, RingNowDuringTheWaitLeavesTheAlarmsWakeUp) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h;
    armFor0730(h, false);
    sleepUntil(h, DateTime::fromFields(2026, 3, 2, 7, 29, 30), WakeSignal::Resume);
    h.click("asdgf");
    h.time.advance(1000);
    while (!h.window().visible())
        h.time.advance(100);
    h.click("Command1");
    EXPECT_TRUE(h.sleepInhibitor.heldForWakeUp) << "the alarm has not rung yet";
    h.time.advanceTo(firstSecond, 999);
    EXPECT_TRUE(h.form().ringing());
}
