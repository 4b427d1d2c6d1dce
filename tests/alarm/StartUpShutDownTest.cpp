/*
 * Tests the clock window's start-up and close through a harness of fake services and virtual time.
 * The start-up tests hook the window's first Resize. There they check what the loaded settings,
 * the alarm timer and any command-line ring look like at the first show. The close tests swap in
 * sound and icon fakes that write to one shared log. Each entry is stamped with the icon, the tray
 * and the Hours value saved in the file at that moment, so the order of removing the icon, saving,
 * stopping and closing can be checked.
 */
#include "MainFormHarness.h"

#include "alarm/MainForm.h"
#include "desktop/SystemTray.h"
#include "platform/forms/Label.h"
#include "platform/runtime/ProfileFile.h"
#include "platform/services/NotificationArea.h"
#include "platform/sound/SoundPlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

// The sound file named by every settings text; tests compare "play " plus this path against the
// harness's recorded sound calls.
const std::string bell = "/snd/bell.wav";

std::string settingsWith(const std::string& lines) {
    // Lines must be CR LF separated and land in the same [START-UP] section; for example
    // settingsWith("AlarmOn=1\r\n") gives
    // "[START-UP]\r\nSoundFile=/snd/bell.wav\r\nAlarmOn=1\r\n".
    return "[START-UP]\r\nSoundFile=" + bell + "\r\n" + lines;
}

// Services that write into one log, each entry with a note on how far the close has got at that moment,
// so that a test sees the order of the shut-down's steps.
struct ShutdownLog {
    std::vector<std::string> entries;
    // Set by LoggedWindow once its harness exists; while empty, note() logs the bare text.
    std::function<std::string()> state;

    // For example note("stop") with a state of "no icon, tray unloaded, file Hours 9" logs "stop
    // [no icon, tray unloaded, file Hours 9]".
    void note(const std::string& what) { entries.push_back(state ? what + " [" + state() + "]" : what); }
};

class LoggingSound final : public platform::SoundPlayer {
  public:
    explicit LoggingSound(ShutdownLog& log) : m_log(log) {}
    void playLooping(const std::string& name) override {
        m_log.note("play " + name);
        // Mirrors the last call, so a test can check after the close that the sound ended.
        playing = true;
    }
    // The delay is dropped: a delayed start logs and plays at once, exactly like playLooping.
    void playLoopingIn(const std::string& name, std::chrono::milliseconds) override { playLooping(name); }
    void stop() override {
        m_log.note("stop");
        playing = false;
    }
    bool playing = false;

  private:
    ShutdownLog& m_log;
};

class LoggingNotificationArea final : public platform::NotificationArea {
  public:
    explicit LoggingNotificationArea(ShutdownLog& log) : m_log(log) {}
    // Always available, so minimising goes through add() and the log sees the icon appear.
    bool available() override { return true; }
    bool add(const std::string&) override {
        m_log.note("add icon");
        m_shown = true;
        return true;
    }
    void remove() override {
        m_log.note("remove icon");
        m_shown = false;
    }
    // The log's state function reads this to stamp each entry "icon" or "no icon".
    bool shown() const override { return m_shown; }

  private:
    ShutdownLog& m_log;
    bool m_shown = false;
};

// A whole window whose sound and icon requests go into the log.
struct LoggedWindow {
    ShutdownLog log;
    // Member order builds log before the two services that hold a reference to it.
    LoggingSound sound{log};
    LoggingNotificationArea icon{log};
    // Declared last, so the window goes before the services it holds.
    MainFormHarness h{DateTime::fromFields(2026, 3, 2, 7, 0, 0)};

    LoggedWindow() {
        // Replaces the harness's window with one built on the logging sound and icon; every other
        // service still comes from the harness.
        h.mainForm = std::make_unique<app::MainForm>(
            app::Services{h.time.clock, h.time.scheduler, sound, icon, h.fileDialog, h.messageBox, h.wakeUp,
                          h.sleepInhibitor},
            app::SettingsFile(h.settingsFile()), app::AutostartEntry(h.autostartFile(), h.Program));
        // The close itself is logged, so "closed" can be checked to come after the stop.
        h.mainForm->onClosed = [this] {
            h.closed = true;
            log.note("closed");
        };
        // Reads Hours from the settings file, not from the text box, so each entry shows whether
        // the save has already run; "none" means the key is not yet in the file.
        log.state = [this] {
            const std::string hours =
                platform::readProfileString(h.settingsFile(), "START-UP", "Hours", "none");
            return std::string(icon.shown() ? "icon" : "no icon") +
                   (h.form().systemTray().loaded() ? ", tray loaded" : ", tray unloaded") + ", file Hours " +
                   hours;
        };
    }
};

// What the window looks like at the moment it first shows, seen from inside the first Resize.
struct FirstShow {
    // Counts every Resize, so a test can check that the first show raised exactly one.
    int resizes = 0;
    bool visible = false;
    bool ringing = false;
    std::optional<std::string> playing;
    // Stays at -1 unless the first Resize records the loaded value.
    int alarmOn = -1;
    bool alarmTimer = false;
    // AlarmTimer's interval just before and just after the window's own first Resize handler runs.
    int alarmIntervalBefore = 0;
    int alarmIntervalAfter = 0;
};

void watchFirstShow(MainFormHarness& h, FirstShow& seen) {
    platform::Form& window = h.window();
    // Wraps the window's existing handler, captured by value, so its own work still runs between
    // the before and after snapshots.
    window.onResize = [&h, &seen, resize = window.onResize] {
        if (++seen.resizes == 1) {
            seen.visible = h.window().visible();
            seen.ringing = h.form().ringing();
            seen.playing = h.sound.playing;
            seen.alarmOn = h.alarmOn();
            seen.alarmTimer = h.timerEnabled("AlarmTimer");
            seen.alarmIntervalBefore = h.timerInterval("AlarmTimer");
        }
        resize();
        if (seen.resizes == 1)
            seen.alarmIntervalAfter = h.timerInterval("AlarmTimer");
    };
}

} // namespace

TEST(StartUp, LoadedSettingsAreInPlaceWhenTheWindowFirstShows) {
    // All three loaded AlarmOn values are tried, and each must be in place before the first show.
    for (int alarmOn : {0, 1, 2}) {
        SCOPED_TRACE(alarmOn);
        MainFormHarness h;
        h.writeSettings(settingsWith("AlarmOn=" + std::to_string(alarmOn) + "\r\n"));
        h.build();
        FirstShow seen;
        watchFirstShow(h, seen);
        h.start();
        EXPECT_EQ(seen.resizes, 1) << "the first show raises Resize once";
        EXPECT_TRUE(seen.visible);
        EXPECT_EQ(seen.alarmOn, alarmOn);
        EXPECT_EQ(seen.alarmTimer, alarmOn != 0) << "the alarm is armed before the window shows";
        EXPECT_FALSE(seen.ringing);
        EXPECT_EQ(seen.alarmIntervalBefore, 30) << "as designed until the first Resize";
        EXPECT_EQ(seen.alarmIntervalAfter, 200);
        EXPECT_TRUE(h.sound.calls.empty()) << "no command-line text, no ring, armed or not";
        // After 100 ms of virtual time the first clock tick has run.
        h.time.advance(100);
        EXPECT_EQ(h.caption("TimeNow"), "2026-03-02 07:00:00") << "the clock display fills at the first tick";
    }
}

TEST(StartUp, CommandLineTextRingsWithTheLoadedSoundBeforeTheWindowShows) {
    for (int alarmOn : {0, 1, 2}) {
        SCOPED_TRACE(alarmOn);
        MainFormHarness h;
        h.writeSettings(settingsWith("AlarmOn=" + std::to_string(alarmOn) + "\r\n"));
        h.build();
        FirstShow seen;
        watchFirstShow(h, seen);
        // Any command-line text makes the window ring, here "ring".
        h.start("ring");
        EXPECT_EQ(seen.resizes, 1);
        EXPECT_TRUE(seen.ringing);
        EXPECT_EQ(seen.playing, bell) << "the ring comes after the settings and before the show";
        EXPECT_EQ(seen.alarmOn, alarmOn) << "\"Alarm On\" keeps the value from the settings";
        EXPECT_EQ(h.sound.calls, std::vector<std::string>{"play " + bell});
        EXPECT_EQ(h.alarmOn(), alarmOn);
        EXPECT_EQ(h.timerEnabled("AlarmTimer"), alarmOn != 0);

        std::vector<bool> visible;
        // Four half-second steps read the visibility after each one; the blinking starts from
        // shown.
        for (int i = 0; i < 4; ++i) {
            h.time.advance(500);
            visible.push_back(h.window().visible());
        }
        EXPECT_EQ(visible, (std::vector<bool>{false, true, false, true})) << "blinks every half second";
    }
}

TEST(StartUp, AnyCommandLineTextCountsAndNoneDoesNotRing) {
    // Only the empty text means no command-line text; a blank or an option still rings.
    const struct {
        const char* text;
        bool rings;
    } cases[] = {{"", false}, {"x", true}, {" ", true}, {"--help", true}, {"two words", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        MainFormHarness h;
        h.start(c.text);
        EXPECT_EQ(h.form().ringing(), c.rings);
        EXPECT_EQ(h.sound.playing.has_value(), c.rings);
    }
}

TEST(StartUp, ASavedAlarmThatHasJustPassedRingsAtTheFirstCheck) {
    // The saved moment 07:00 lies 30 seconds in the past at start-up.
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 0, 30));
    // The saved alarm moment is 07:00 on the start date, armed.
    h.writeSettings(settingsWith("Date=2026-03-02\r\nHours=7\r\nMinutes=0\r\nAlarmOn=1\r\n"));
    h.start();
    EXPECT_TRUE(h.sound.calls.empty());
    // Nothing rings at start; the check comes within the first 200 ms, the AlarmTimer interval
    // after the first show.
    h.time.advance(200);
    EXPECT_EQ(h.sound.calls, std::vector<std::string>{"play " + bell});
    // Ringing clears AlarmOn, so the alarm does not ring again.
    EXPECT_EQ(h.alarmOn(), 0);
}

TEST(ShutDown, CloseWhileMinimisedAndRingingRemovesTheIconUnloadsTheTraySavesThenStops) {
    LoggedWindow w;
    w.h.start();
    // Clicking asdgf starts a ring, so the close has a sound to stop.
    w.h.click("asdgf");
    w.h.window().setWindowState(platform::WindowState::Minimized);
    ASSERT_TRUE(w.icon.shown());
    ASSERT_TRUE(w.h.form().systemTray().loaded());
    // Changes Hours only in the box; the file has no Hours until the close saves.
    w.h.setText("HoursTxt(0)", "9");
    // Drops the start-up entries so only the close's steps are compared.
    w.log.entries.clear();

    w.h.form().close();
    // The icon goes first while the tray is still loaded; by the stop the tray is unloaded and
    // Hours 9 is saved, and the close is reported last.
    EXPECT_EQ(w.log.entries, (std::vector<std::string>{
                                 "remove icon [icon, tray loaded, file Hours none]",
                                 "stop [no icon, tray unloaded, file Hours 9]",
                                 "closed [no icon, tray unloaded, file Hours 9]",
                             }));
    EXPECT_FALSE(w.sound.playing);
    EXPECT_EQ(platform::readProfileString(w.h.settingsFile(), "START-UP", "Hours", "?"), "9");
}

TEST(ShutDown, CloseWhileRingingSavesThenStopsTheSoundOfThePresentCaption) {
    LoggedWindow w;
    w.h.writeSettings(settingsWith(""));
    w.h.start("ring");
    // 1.2 s of blinking, so the window may be hidden at the close.
    w.h.time.advance(1200);
    // The caption changes after the ring began; the save takes the path from the caption, not from
    // the file that is playing.
    w.h.window().control<platform::Label>("SoundLbl").setCaption("/snd/other.wav");
    w.h.setText("HoursTxt(0)", "9");
    w.log.entries.clear();
    w.h.form().close();
    ASSERT_EQ(w.log.entries.size(), 3u);
    EXPECT_EQ(w.log.entries[0], "remove icon [no icon, tray unloaded, file Hours none]")
        << "Finish runs even when there is no icon";
    EXPECT_EQ(w.log.entries[1], "stop [no icon, tray unloaded, file Hours 9]");
    EXPECT_EQ(w.log.entries[2], "closed [no icon, tray unloaded, file Hours 9]");
    EXPECT_FALSE(w.sound.playing);
    EXPECT_EQ(platform::readProfileString(w.h.settingsFile(), "START-UP", "SoundFile", "?"),
              "/snd/other.wav");
}

TEST(ShutDown, CloseAfterTheAlarmRangSavesAlarmOnUnchecked) {
    // Two seconds before 07:30, so the 4 s advance carries the check past the moment.
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 58));
    h.writeSettings(settingsWith("Date=2026-03-02\r\nHours=7\r\nMinutes=30\r\nAlarmOn=1\r\n"));
    h.start();
    h.time.advance(4000);
    ASSERT_TRUE(h.form().ringing());
    ASSERT_EQ(h.alarmOn(), 0);
    h.click("Command1");
    h.form().close();
    ASSERT_TRUE(h.closed);
    EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "AlarmOn", "?"), "0");

    // A new window reads the first one's saved file, 10 s after the moment has passed.
    MainFormHarness next(DateTime::fromFields(2026, 3, 2, 7, 30, 10));
    next.writeSettings(h.readSettings());
    next.start();
    EXPECT_EQ(next.alarmOn(), 0);
    EXPECT_FALSE(next.timerEnabled("AlarmTimer"));
    EXPECT_EQ(next.text("HoursTxt(0)"), "7");
    EXPECT_EQ(next.text("HoursTxt(1)"), "30");
    next.time.advance(5000);
    EXPECT_TRUE(next.sound.calls.empty()) << "a disarmed alarm does not ring again";
}

TEST(ShutDown, CloseWhileMinimisedLeavesNoIconAndEndsTheProgram) {
    MainFormHarness h;
    h.start();
    h.window().setWindowState(platform::WindowState::Minimized);
    ASSERT_TRUE(h.notificationArea.shown());
    ASSERT_FALSE(h.window().visible());
    h.form().close();
    EXPECT_FALSE(h.notificationArea.shown());
    EXPECT_FALSE(h.form().systemTray().loaded());
    EXPECT_TRUE(h.closed);
    EXPECT_TRUE(h.window().closed());
    // The close writes the settings file even though the test wrote none beforehand.
    EXPECT_TRUE(std::filesystem::exists(h.settingsFile()));
}

TEST(ShutDown, ASecondCloseRequestDoesNothing) {
    // The session manager and a termination signal can both ask for the close.
    MainFormHarness h;
    // A ring is running, so a second close would show up as a second stop.
    h.start("ring");
    int closes = 0;
    h.form().onClosed = [&closes] { ++closes; };
    h.form().close();
    // Snapshot taken after the first close; a second close must change neither.
    const std::vector<std::string> calls = h.sound.calls;
    const std::string saved = h.readSettings();
    // An edit that a second save would write to the file.
    h.setText("HoursTxt(0)", "3");
    h.form().close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(h.sound.calls, calls);
    EXPECT_EQ(h.readSettings(), saved);
}
