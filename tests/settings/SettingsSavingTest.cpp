#include "MainFormHarness.h"
#include "TzGuard.h"

#include "alarm/MainForm.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/runtime/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using platform::DateTime;
using testing_support::MainFormHarness;
using testing_support::TzGuard;

namespace {

const DateTime present = DateTime::fromFields(2026, 3, 2, 7, 0, 0);

std::string stored(const MainFormHarness& h, const char* key) {
    std::string value = platform::readProfileString(h.settingsFile(), "START-UP", key, "<none>");
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

struct ChangeCase {
    const char* name;
    std::function<void(MainFormHarness&)> change;
    const char* key;
    std::string value;
};

} // namespace

// A display that dies ends the program with no close, so each change the user makes reaches the file on
// its own, soon: the file's bytes are judged 0.6 s after the change (the calendar's pick is seen at the
// display's next tick, 0.1 s later at most), with the window still open.
TEST(SettingsSaving, EachChangeIsInTheFileWithinASecond) {
    const ChangeCase cases[] = {
        {"Alarm On checked", [](MainFormHarness& h) { h.setAlarmOn(1); }, "AlarmOn", "1"},
        {"hour typed", [](MainFormHarness& h) { h.setText("HoursTxt(0)", "9"); }, "Hours", "9"},
        {"minute typed", [](MainFormHarness& h) { h.setText("HoursTxt(1)", "45"); }, "Minutes", "45"},
        {"countdown typed", [](MainFormHarness& h) { h.setText("StopTimeTxt", "12.5"); }, "CountdownTimer",
         "12.5"},
        {"day picked",
         [](MainFormHarness& h) {
             h.window()
                 .control<platform::MonthCalendar>("Calendar1")
                 .setValue(DateTime::fromFields(2026, 4, 9));
         },
         "Date", "2026-04-09"},
        {"sound chosen",
         [](MainFormHarness& h) {
             h.fileDialog.answer = "/snd/bell.wav";
             h.click("ChooseSound");
         },
         "SoundFile", "/snd/bell.wav"},
    };
    // An alarm an hour ahead, so that checking "Alarm On" does not ring at once.
    const std::string original = "[START-UP]\r\nHours=8\r\nMinutes=0\r\nDate=2026-03-02\r\n";
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MainFormHarness h(present);
        h.writeSettings(original);
        h.start();
        h.time.advance(2000);
        EXPECT_EQ(h.readSettings(), original) << "the start alone writes nothing";
        c.change(h);
        h.time.advance(400);
        EXPECT_EQ(h.readSettings(), original) << "a burst of changes is saved once, at its end";
        h.time.advance(200);
        EXPECT_EQ(stored(h, c.key), c.value);
        EXPECT_FALSE(h.closed);
    }
}

// The autostart entry follows each save: armed for a moment ahead it is there, disarmed it goes, and a
// ring, which disarms, takes it away without a close.
TEST(SettingsSaving, TheAutostartEntryFollowsEachChange) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h(present);
    h.start();
    h.setAlarm(present.addMinutes(2));
    h.setAlarmOn(1);
    h.time.advance(500);
    EXPECT_EQ(stored(h, "AlarmOn"), "1");
    EXPECT_TRUE(std::filesystem::exists(h.autostartFile()));

    h.setAlarmOn(0);
    h.time.advance(500);
    EXPECT_EQ(stored(h, "AlarmOn"), "0");
    EXPECT_FALSE(std::filesystem::exists(h.autostartFile()));

    h.setAlarmOn(1);
    h.time.advance(500);
    ASSERT_TRUE(std::filesystem::exists(h.autostartFile()));
    h.time.advance(2 * 60'000);
    ASSERT_TRUE(h.form().ringing());
    h.time.advance(500);
    EXPECT_EQ(stored(h, "AlarmOn"), "0");
    EXPECT_FALSE(std::filesystem::exists(h.autostartFile()));
    EXPECT_FALSE(h.closed);
}
