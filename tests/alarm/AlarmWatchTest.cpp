// The night's rules in virtual time, without a window: a stand-in for the window checks as the minimised
// window does (every 20 s, and whenever the watch says a check is due), rings when told, and stops when the
// test says so.

#include "alarm/AlarmWatch.h"

#include "Fakes.h"
#include "TzGuard.h"
#include "VirtualTime.h"
#include "platform/forms/Timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using app::AlarmWatch;
using platform::DateTime;
using testing_support::TzGuard;

namespace {

const DateTime moment0730 = DateTime::fromFields(2026, 3, 2, 7, 30);

struct Night {
    Night() : watch(time.clock, time.scheduler, wakeUp, inhibitor), slowCheck(time.scheduler, 20000, false) {
        watch.onCheckDue = [this] { check(); };
        slowCheck.onTimer = [this] { check(); };
    }

    void arm() {
        watch.setArmed(true);
        slowCheck.setEnabled(true);
        check();
    }
    void check() {
        if (watch.check(moment) != AlarmWatch::Decision::RingNow)
            return;
        ++rings;
        slowCheck.setEnabled(false);
        ringing = true;
        watch.ringStarted();
    }
    void stop() {
        ringing = false;
        watch.ringStopped();
    }
    // The computer sleeps from now until `wakeAt`; the wake-up helper's end tells of the wake.
    void sleepUntil(DateTime wakeAt) {
        time.clock.setWallClock(wakeAt);
        wakeUp.wakeUpTimeComes();
    }

    TzGuard zone{"Europe/Berlin"};
    testing_support::VirtualTime time{DateTime::fromFields(2026, 3, 2, 7, 0, 0)};
    testing_support::FakeWakeLauncher wakeUp;
    testing_support::FakeSleepInhibitor inhibitor;
    AlarmWatch watch;
    platform::Timer slowCheck;
    DateTime moment = moment0730;
    bool ringing = false;
    int rings = 0;
};

// The lid shut at the wake-up keeps the computer awake through the ring: logind's own lid handling
// ignores the sleep lock and would suspend the computer again at the end of its hold-off, at the moment.
TEST(AlarmWatch, ALidShutAtTheWakeUpIsHeldShutUntilStop) {
    Night n;
    n.arm();
    n.inhibitor.lidShut = true;
    n.time.advance(60000);
    EXPECT_FALSE(n.inhibitor.watchingLid) << "the lid is nothing to the clock before the wake-up";
    EXPECT_FALSE(n.inhibitor.heldForLid);

    n.sleepUntil(DateTime::fromFields(2026, 3, 2, 7, 29, 30));
    EXPECT_TRUE(n.inhibitor.heldForWakeUp);
    EXPECT_TRUE(n.inhibitor.heldForLid);
    n.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 30, 1), 999);
    ASSERT_TRUE(n.ringing) << "no ring at the moment's first second";
    n.time.advance(60000);
    EXPECT_TRUE(n.inhibitor.held);
    EXPECT_TRUE(n.inhibitor.heldForWakeUp);
    EXPECT_TRUE(n.inhibitor.heldForLid) << "released while the ring goes on";

    n.stop();
    EXPECT_FALSE(n.inhibitor.held);
    EXPECT_FALSE(n.inhibitor.heldForWakeUp);
    EXPECT_FALSE(n.inhibitor.heldForLid) << "Stop lets the shut lid suspend the computer";
    EXPECT_FALSE(n.inhibitor.watchingLid);
    EXPECT_EQ(n.rings, 1);
}

// Only a lid that has stayed shut since the wake-up is held: once the user has opened it, closing it
// again does what the user set up.
TEST(AlarmWatch, TheLidIsTheUsersOnceOpened) {
    struct Case {
        const char* name;
        bool shutAtWakeUp;
        std::function<void(Night&)> during; // in the ring's first minute
    };
    const Case cases[] = {
        {"opened during the ring, then shut again", true,
         [](Night& n) {
             n.inhibitor.setLid(false);
             EXPECT_FALSE(n.inhibitor.heldForLid) << "the opened lid's lock was kept";
             n.time.advance(5000);
             n.inhibitor.setLid(true);
         }},
        {"open at the wake-up, shut during the ring", false, [](Night& n) { n.inhibitor.setLid(true); }},
        {"opened before the moment, shut again", true,
         [](Night& n) {
             n.inhibitor.setLid(false);
             n.inhibitor.setLid(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Night n;
        n.arm();
        n.inhibitor.lidShut = c.shutAtWakeUp;
        n.sleepUntil(DateTime::fromFields(2026, 3, 2, 7, 29, 30));
        EXPECT_EQ(n.inhibitor.heldForLid, c.shutAtWakeUp);
        n.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 30, 2));
        ASSERT_TRUE(n.ringing);
        c.during(n);
        n.time.advance(60000);
        EXPECT_FALSE(n.inhibitor.heldForLid);
        EXPECT_TRUE(n.inhibitor.heldForWakeUp) << "the sleep lock goes on until Stop";
        n.stop();
        EXPECT_FALSE(n.inhibitor.heldForWakeUp);
    }
}

// Nobody has stopped the ring in a quarter of an hour: the shut lid may suspend the computer again, the
// ring and its other locks go on.
TEST(AlarmWatch, TheShutLidIsHeldForAQuarterOfAnHourOfRinging) {
    Night n;
    n.arm();
    n.inhibitor.lidShut = true;
    n.sleepUntil(DateTime::fromFields(2026, 3, 2, 7, 29, 30));
    n.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 30, 1), 999);
    ASSERT_TRUE(n.ringing);
    const DateTime ringStart = n.time.clock.now();
    n.time.advance(AlarmWatch::LidHoldMs - 1000);
    EXPECT_TRUE(n.inhibitor.heldForLid)
        << "released early, at " << platform::dateTimeText(n.time.clock.now());
    n.time.advance(1000);
    EXPECT_FALSE(n.inhibitor.heldForLid)
        << "still held 15 min after the ring began at " << platform::dateTimeText(ringStart);
    EXPECT_TRUE(n.ringing);
    EXPECT_TRUE(n.inhibitor.held);
    EXPECT_TRUE(n.inhibitor.heldForWakeUp);
    // The computer wakes again later with the ring going on; the lid is left to its user.
    n.inhibitor.resume();
    n.time.advance(10000);
    EXPECT_FALSE(n.inhibitor.heldForLid);
    n.stop();
    EXPECT_FALSE(n.inhibitor.heldForWakeUp);
}

// The moment passed while the computer slept and the wake came later (the user opened the lid, or the
// computer was woken from outside): the ring starts at the wake, and the lid is the user's.
TEST(AlarmWatch, AWakeAfterTheMomentRingsAndLeavesAnOpenLidToTheUser) {
    Night n;
    n.arm();
    n.time.advance(25000);
    n.inhibitor.resume();
    EXPECT_FALSE(n.ringing);
    n.time.clock.setWallClock(DateTime::fromFields(2026, 3, 2, 7, 30, 32));
    n.inhibitor.resume();
    ASSERT_TRUE(n.ringing);
    EXPECT_TRUE(n.inhibitor.heldForWakeUp);
    EXPECT_FALSE(n.inhibitor.heldForLid);
    n.inhibitor.setLid(true);
    EXPECT_FALSE(n.inhibitor.heldForLid) << "a lid shut by the user after the wake was held shut";
    n.stop();
    EXPECT_FALSE(n.inhibitor.heldForWakeUp);
    EXPECT_EQ(n.rings, 1);
}

// Each way out of the night before the ring lets go of every lock and stops watching the lid.
TEST(AlarmWatch, EveryWayOutOfTheWaitLetsGoOfTheLid) {
    const std::vector<std::pair<const char*, std::function<void(Night&)>>> cases = {
        {"disarmed", [](Night& n) { n.watch.setArmed(false); }},
        {"moved an hour later",
         [](Night& n) {
             n.moment = moment0730.addMinutes(60);
             n.check();
         }},
        {"the close", [](Night& n) { n.watch.close(); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        Night n;
        n.arm();
        n.inhibitor.lidShut = true;
        n.sleepUntil(DateTime::fromFields(2026, 3, 2, 7, 29, 30));
        ASSERT_TRUE(n.inhibitor.heldForLid);
        act(n);
        EXPECT_FALSE(n.inhibitor.heldForLid);
        EXPECT_FALSE(n.inhibitor.heldForWakeUp);
        EXPECT_FALSE(n.inhibitor.watchingLid);
        n.time.advance(120000);
        EXPECT_FALSE(n.ringing);
    }
}

} // namespace
