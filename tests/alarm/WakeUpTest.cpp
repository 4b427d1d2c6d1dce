#include "MainFormHarness.h"
#include "TzGuard.h"

#include <gtest/gtest.h>

#include <chrono>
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
