/*
 * Tests ringing, started by the Ring Now button (asdgf) or by form().ring(). A ring starts the
 * sound through the harness's recording sound player and enables FlashTimer, which flips the
 * window's visibility every 500 ms. Stop (Command1) stops the sound, disables FlashTimer and
 * leaves the window shown. Time only moves through h.time.advance, so each blink and timer tick
 * happens at a known simulated moment. The tests also cover ringing from and into the minimised
 * state, and which timers are scheduled while the program is idle.
 */
#include "MainFormHarness.h"

#include "platform/forms/Label.h"

#include <gtest/gtest.h>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {
// The sound a start without settings plays, as the recording sound player reports it.
const std::string chord = "C:\\Windows\\Media\\Chord.wav";
}

TEST(Ringing, RingNowBlinksEveryHalfSecondAndLoopsUntilStop) {
    MainFormHarness h;
    h.start();
    h.time.advance(250); // the flash timer's phase is not tied to the click
    h.click("asdgf");
    EXPECT_TRUE(h.form().ringing());
    EXPECT_EQ(h.sound.playing, chord);
    std::vector<bool> shown;
    for (int i = 0; i < 6; ++i) {
        h.time.advance(500);
        shown.push_back(h.window().visible());
    }
    // The window starts shown, so the first flash hides it and each later flash toggles it.
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true, false, true}));

    h.click("Command1");
    EXPECT_FALSE(h.form().ringing());
    EXPECT_FALSE(h.timerEnabled("FlashTimer"));
    EXPECT_FALSE(h.sound.playing);
    // Exactly one play and one stop are recorded, so the sound loops from a single play call.
    EXPECT_EQ(h.sound.calls, (std::vector<std::string>{"play " + chord, "stop"}));
    h.time.advance(3000);
    EXPECT_TRUE(h.window().visible()) << "the window stays shown after Stop";
}

// A busy program can handle a press on Stop only after its blink timer has hidden the window: the press
// was made while the window was shown and waited in the queue. The window must not stay hidden then, with
// no icon and no taskbar button to bring it back.
TEST(Ringing, AStopHandledWhileTheBlinkHidTheWindowShowsItAgain) {
    MainFormHarness h;
    h.start();
    h.click("asdgf");
    h.time.advance(500);
    ASSERT_FALSE(h.window().visible());
    h.click("Command1");
    EXPECT_FALSE(h.form().ringing());
    EXPECT_TRUE(h.window().visible());
    h.time.advance(3000);
    EXPECT_TRUE(h.window().visible());
    // The window must also come back in the normal state, not minimised.
    EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
}

TEST(Ringing, RingingTwiceRestartsTheSoundAndOneStopEndsIt) {
    MainFormHarness h;
    h.start();
    h.click("asdgf");
    h.time.advance(700);
    h.click("asdgf");
    // A second ring calls play again with no stop in between, and a single Stop still ends it.
    EXPECT_EQ(h.sound.calls, (std::vector<std::string>{"play " + chord, "play " + chord}));
    h.click("Command1");
    EXPECT_FALSE(h.sound.playing);
}

TEST(Ringing, StopWhileIdleChangesNothingVisibleAndALaterRingStillBlinks) {
    MainFormHarness h;
    h.start();
    h.click("Command1");
    // Although the design enables FlashTimer, Stop while idle disables it. A later ring must
    // enable it again.
    EXPECT_FALSE(h.timerEnabled("FlashTimer"));
    EXPECT_TRUE(h.window().visible());
    h.time.advance(2000);
    EXPECT_TRUE(h.window().visible());
    h.click("asdgf");
    EXPECT_TRUE(h.timerEnabled("FlashTimer"));
    h.time.advance(500);
    EXPECT_FALSE(h.window().visible());
}

// A ring while minimised restores the normal state, removes the notification-area icon and sets
// the AlarmTimer's 200 ms pace. The window is shown again within one 500 ms flash.
TEST(Ringing, RingBringsAMinimisedWindowBackWithinHalfASecond) {
    MainFormHarness h;
    h.start();
    h.window().setWindowState(platform::WindowState::Minimized);
    ASSERT_FALSE(h.window().visible());
    ASSERT_TRUE(h.notificationArea.shown());
    h.form().ring();
    EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
    EXPECT_FALSE(h.notificationArea.shown());
    EXPECT_EQ(h.timerInterval("AlarmTimer"), 200);
    h.time.advance(500);
    EXPECT_TRUE(h.window().visible());
}

// Minimising during a ring shows the notification-area icon, yet the flash keeps toggling
// visibility and the sound keeps playing.
TEST(Ringing, MinimisingWhileRingingKeepsTheSoundAndTheTicks) {
    MainFormHarness h;
    h.start();
    h.click("asdgf");
    h.window().setWindowState(platform::WindowState::Minimized);
    EXPECT_TRUE(h.notificationArea.shown());
    const bool before = h.window().visible();
    h.time.advance(500);
    EXPECT_NE(h.window().visible(), before);
    EXPECT_EQ(h.sound.playing, chord);
    h.form().ring(); // the next ring brings it back
    EXPECT_EQ(h.window().windowState(), platform::WindowState::Normal);
    EXPECT_FALSE(h.notificationArea.shown());
}

// Stop stops the sound that was started, whatever SoundLbl says by then; no second play with the
// new caption is recorded.
TEST(Ringing, StopEndsTheSoundEvenAfterTheCaptionChanged) {
    MainFormHarness h;
    h.start();
    h.window().control<platform::Label>("SoundLbl").setCaption("/sounds/bell.wav");
    h.click("asdgf");
    h.window().control<platform::Label>("SoundLbl").setCaption("/sounds/other.wav");
    h.click("Command1");
    EXPECT_EQ(h.sound.calls, (std::vector<std::string>{"play /sounds/bell.wav", "stop"}));
    EXPECT_FALSE(h.sound.playing);
}

TEST(Ringing, NothingWakesAMinimisedIdleProgramButTheAlarmCheck) {
    MainFormHarness h;
    h.start();
    EXPECT_TRUE(h.timerEnabled("FlashTimer")) << "enabled as designed, though asleep until a ring";
    h.window().setWindowState(platform::WindowState::Minimized);
    // An empty nextTick means no timer is due at all.
    EXPECT_FALSE(h.time.scheduler.nextTick()) << "no timer runs while minimised and idle";
    h.setAlarm(DateTime::fromFields(2026, 3, 3, 7, 0));
    h.setAlarmOn(1);
    const int64_t armed = h.time.scheduler.now();
    // Arming schedules one save 500 ms later. After it, the next tick is the alarm check 20000 ms
    // after arming.
    EXPECT_EQ(h.time.scheduler.nextTick(), armed + 500) << "the change is saved soon, once";
    h.time.advance(500);
    EXPECT_EQ(h.time.scheduler.nextTick(), armed + 20000);

    h.setAlarmOn(0);
    h.form().ring();
    h.time.advance(1000);
    h.click("Command1");
    h.window().setWindowState(platform::WindowState::Minimized);
    EXPECT_FALSE(h.time.scheduler.nextTick()) << "after Stop the blink timer sleeps again";
}
