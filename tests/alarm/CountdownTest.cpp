/*
 * Checks the countdown on the main form in virtual time. Start (Command2) reads the length in
 * seconds from StopTimeTxt and enables StopWatchTimer, whose ticks the tests step 100 ms at a
 * time. Each tick shows the time left in tenths and rings once a tick finds the end already
 * passed. Halt (Command3) stops the ticks and writes the remainder back into the field. The
 * countdown follows elapsed time, not the wall clock.
 */
#include "MainFormHarness.h"

#include "TzGuard.h"
#include "platform/forms/Button.h"
#include "platform/runtime/Numbers.h"

#include <gtest/gtest.h>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

// Counts a ring as soon as the fake sound has received any call.
bool rang(MainFormHarness& h) {
    return !h.sound.calls.empty();
}

} // namespace

TEST(Countdown, ShowsTenthsAndRingsAtTheFirstTickPastTheEnd) {
    MainFormHarness h;
    h.start();
    h.time.advance(30); // "Start" between two clock ticks
    h.click("Command2");
    EXPECT_TRUE(h.timerEnabled("StopWatchTimer"));
    EXPECT_TRUE(h.window().control<platform::Button>("Command3").enabled());
    EXPECT_EQ(h.caption("TimeLeftCounter"), "Time Left:") << "nothing shows before the first tick";
    // Each tick shows the time left cut down to a tenth: at most a tenth (and rounding noise) below it.
    for (int tick = 1; tick <= 299; ++tick) {
        h.time.advance(100);
        const double left = 30 - tick * 0.1;
        const std::string caption = h.caption("TimeLeftCounter");
        ASSERT_EQ(caption.rfind("Time left: ", 0), 0u) << caption;
        const std::string number = caption.substr(11);
        // Counts the characters from the dot to the end. For "29.9" this is 2. With no dot, find
        // gives npos, min turns that into the size, and the count is 0.
        ASSERT_LE(number.size() - std::min(number.size(), number.find('.')), 2u)
            << "tenths only: " << caption;
        const double shown = platform::strictNumber(number).value();
        // The shown value may sit at most a tenth below the exact value. The 0.2 bound leaves room
        // for rounding noise.
        ASSERT_LE(shown, left + 1e-9) << caption;
        ASSERT_GT(shown, left - 0.2) << caption;
        ASSERT_FALSE(rang(h));
    }
    h.time.advance(100); // the tick at the end itself shows 0
    EXPECT_EQ(h.caption("TimeLeftCounter"), "Time left: 0");
    h.time.advance(100);
    EXPECT_TRUE(rang(h));
    EXPECT_TRUE(h.form().ringing());
    EXPECT_EQ(h.caption("TimeLeftCounter"), "Time left: 0");
    EXPECT_FALSE(h.timerEnabled("StopWatchTimer"));
    EXPECT_FALSE(h.window().control<platform::Button>("Command3").enabled());
    EXPECT_EQ(h.text("StopTimeTxt"), "30") << "the next Start runs the same countdown";
}

TEST(Countdown, ATickShowsAndDecidesFromOneInstant) {
    MainFormHarness h;
    h.start();
    h.time.advance(30);
    h.click("Command2");
    h.time.advance(29900);
    ASSERT_FALSE(rang(h));
    // From here each clock reading moves 1 ms. A tick that read the clock once for the caption and
    // again for the ring decision would see "0" yet be 1 ms past the end, which must not ring.
    h.time.clock.setStepPerReading(1);
    h.time.advance(100); // the tick at the end itself
    EXPECT_EQ(h.caption("TimeLeftCounter"), "Time left: 0");
    EXPECT_FALSE(rang(h)) << "a tick that shows no time past the end must not ring";
    h.time.advance(100);
    EXPECT_TRUE(rang(h));
}

TEST(Countdown, ZeroLengthRingsAtTheFirstTick) {
    MainFormHarness h;
    h.start();
    h.setText("StopTimeTxt", "0");
    h.click("Command2");
    h.time.advance(100);
    EXPECT_TRUE(rang(h));
}

TEST(Countdown, HaltWritesTheTimeLeftCutToATenthAndStartResumesFromIt) {
    MainFormHarness h;
    h.start();
    h.setText("StopTimeTxt", "20");
    h.click("Command2");
    // 20 s less 7.66 s leaves 12.34 s, so the field gets 12.3. Resuming from it rings within the
    // 200 ms after a further 12.3 s.
    h.time.advance(7660); // 12.34 s left
    h.click("Command3");
    EXPECT_EQ(h.text("StopTimeTxt"), "12.3");
    EXPECT_FALSE(h.timerEnabled("StopWatchTimer"));
    EXPECT_FALSE(h.window().control<platform::Button>("Command3").enabled());
    const std::string shown = h.caption("TimeLeftCounter");
    h.time.advance(5000);
    EXPECT_EQ(h.caption("TimeLeftCounter"), shown) << "a halted countdown keeps what it showed";
    h.click("Command2");
    h.time.advance(12300);
    EXPECT_FALSE(rang(h));
    h.time.advance(200);
    EXPECT_TRUE(rang(h));
}

TEST(Countdown, HaltAfterTheEndWritesANegativeNumberThatBecomesThirty) {
    MainFormHarness h;
    h.start();
    h.setText("StopTimeTxt", "1");
    h.time.advance(50);
    h.click("Command2");
    // The 1 s countdown is 40 ms past its end before any tick has seen this. Halt then leaves 30
    // in the field, and the halted countdown never rings.
    h.time.advance(1040); // past the end, before the tick that would notice it
    h.click("Command3");
    EXPECT_EQ(h.text("StopTimeTxt"), "30");
    h.time.advance(1000);
    EXPECT_FALSE(rang(h)) << "that countdown ends without ringing";
}

TEST(Countdown, StartTwiceBeginsAnewFromTheField) {
    MainFormHarness h;
    h.start();
    h.click("Command2");
    h.time.advance(5000);
    // The second Start restarts the full 30 s from the field. No ring comes by 35 s after the
    // first click, and the ring comes in the next 200 ms.
    h.click("Command2");
    h.time.advance(30000);
    EXPECT_FALSE(rang(h));
    h.time.advance(200);
    EXPECT_TRUE(rang(h));
}

TEST(Countdown, LastsItsLengthAcrossMidnightDaylightSavingAndClockChanges) {
    testing_support::TzGuard zone("Europe/Berlin");
    const struct {
        const char* name;
        DateTime start;
        int64_t wallJumpMs; // a clock change in the middle of the countdown
    } cases[] = {
        {"midnight", DateTime::fromFields(2026, 3, 2, 23, 59, 50), 0},
        // Berlin's clocks go from 02:00 to 03:00 on this night by themselves.
        {"daylight saving", DateTime::fromFields(2026, 3, 29, 1, 59, 50), 0},
        {"clock set back", DateTime::fromFields(2026, 6, 1, 12, 0, 0), -7200 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h(c.start);
        h.start();
        h.setText("StopTimeTxt", "20");
        h.click("Command2");
        h.time.advance(10000);
        // Only the daylight-saving case has no jump of its own. Ten seconds after 01:59:50, the
        // zone's change must already show as hour 3.
        if (c.wallJumpMs == 0 && c.start.month() == 3 && c.start.day() == 29) {
            EXPECT_EQ(h.time.clock.now().hour(), 3) << "the zone's own change has moved the wall clock";
        }
        // The wall clock jumps; the elapsed-time clock does not notice.
        if (c.wallJumpMs != 0)
            h.time.clock.setWallClock(
                DateTime::fromEpochSeconds(c.start.epochSeconds() + 10 + c.wallJumpMs / 1000));
        // 10 s plus 9.9 s is still short of the 20 s length, and 0.2 s more passes it.
        h.time.advance(9900);
        EXPECT_FALSE(rang(h));
        h.time.advance(200);
        EXPECT_TRUE(rang(h));
    }
}

TEST(Countdown, RunsOnWhileMinimisedAndItsRingBringsTheWindowBack) {
    MainFormHarness h;
    h.start();
    h.setText("StopTimeTxt", "2");
    h.click("Command2");
    h.window().setWindowState(platform::WindowState::Minimized);
    // The ticks go on while the window is minimised. Ringing after 2.2 s of the 2 s countdown also
    // returns the window to Normal.
    h.time.advance(2200);
    EXPECT_TRUE(rang(h));
    EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
}
