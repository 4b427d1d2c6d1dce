/*
 * Tests how the main window's six alarm settings travel between its fields and the settings file.
 * The cases cover the defaults on a first start, the fixed key order and blank padding written at
 * close, hand-written files read through each field's own checks, other sections and comments kept
 * in place, and start and close surviving settings paths that cannot be used. `shown` reads the
 * six values back from named controls and `enter` writes them in, so whole Shown records can be
 * compared. Most tests close one harness and then build a second one on the same file to see what
 * a fresh start reads.
 */
#include "MainFormHarness.h"

#include "alarm/MainForm.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/runtime/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

// This is the sound the window shows, and the value the close writes, when the file names none.
const std::string chord = "C:\\Windows\\Media\\Chord.wav";
// 13:42 on 2 March 2026: the hour and minute defaults are 13 and 42, today is 2026-03-02.
const DateTime present = DateTime::fromFields(2026, 3, 2, 13, 42, 0);
// A date with no time of day, in the form the calendar control returns for the default date.
const DateTime today = DateTime::fromFields(2026, 3, 2);

std::string blanks(size_t count) {
    return std::string(count, ' ');
}

// One line as the settings file stores it: the value blank-padded to 200 characters, CR LF.
std::string storedLine(const std::string& key, const std::string& value) {
    // For example, storedLine("Hours", "9") gives "Hours=9" followed by 199 blanks and CR LF, the
    // same padding the first test builds with blanks(199).
    return key + "=" + value + blanks(200 - value.size()) + "\r\n";
}

// std::getline drops each '\n' and yields no empty last entry after a final newline, so the count
// is exactly the number of messages written to standard error.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the window shows of the six settings.
struct Shown {
    // The caption of SoundLbl, set by the sound chooser or directly by `enter`.
    std::string sound;
    // The countdown, hour and minute are kept as the text-box strings, so normalised forms such as
    // "5" for "05" can be compared exactly.
    std::string countdown;
    std::string hours;
    std::string minutes;
    DateTime date;
    // Values 0, 1 and 2 are all shown and stored; the AlarmTimer is expected to run for any
    // nonzero value.
    int alarmOn = 0;

    // The defaulted comparison checks all six fields, so a single EXPECT_EQ catches a change in
    // any of them.
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a Shown value in failure messages and in the SCOPED_TRACE built with
// PrintToString.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{sound \"" << s.sound << "\", countdown " << s.countdown << ", " << s.hours << ":"
               << s.minutes << ", date " << platform::dateTimeText(s.date) << ", AlarmOn " << s.alarmOn
               << "}";
}

// The braces follow Shown's field order: sound caption, StopTimeTxt, HoursTxt(0) for the hour,
// HoursTxt(1) for the minute, the Calendar1 date, then the alarm switch.
Shown shown(MainFormHarness& h) {
    return {h.caption("SoundLbl"),
            h.text("StopTimeTxt"),
            h.text("HoursTxt(0)"),
            h.text("HoursTxt(1)"),
            h.window().control<platform::MonthCalendar>("Calendar1").value(),
            h.alarmOn()};
}

void enter(MainFormHarness& h, const Shown& values) {
    // Setting the caption directly skips the sound chooser, so it can hold paths that the chooser
    // would refuse.
    h.window().control<platform::Label>("SoundLbl").setCaption(values.sound);
    h.setText("StopTimeTxt", values.countdown);
    h.setText("HoursTxt(0)", values.hours);
    h.setText("HoursTxt(1)", values.minutes);
    h.window().control<platform::MonthCalendar>("Calendar1").setValue(values.date);
    h.setAlarmOn(values.alarmOn);
}

// These match the harness clock `present`: 13 and 42 from 13:42 and the date 2026-03-02.
const Shown defaults{chord, "30", "13", "42", today, 0};

} // namespace

TEST(SettingsFile, FirstStartShowsTheDefaultsAndTheCloseWritesTheSixKeysInOrder) {
    // 07:05 shows that the hour and minute defaults carry no leading zero.
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 5, 17));
    h.start();
    // At 07:05 the hour and minute fields show "7" and "5", with no leading zeros.
    EXPECT_EQ(shown(h), (Shown{chord, "30", "7", "5", today, 0}));
    EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
    EXPECT_FALSE(std::filesystem::exists(h.settingsFile())) << "nothing is written before the close";

    h.time.advance(90'000); // the hour and minute fields keep what they were given, not the clock
    h.form().close();
    ASSERT_TRUE(h.closed);
    // Each value is padded to 200 characters. For example, the chord path is 26 characters long,
    // so 174 blanks follow it. The keys come in a fixed order, and CountdownTimer is written with
    // a lower-case d.
    const std::string expected = "[START-UP]\r\n"
                                 "SoundFile=C:\\Windows\\Media\\Chord.wav" +
                                 blanks(174) + "\r\nCountdownTimer=30" + blanks(198) + "\r\nHours=7" +
                                 blanks(199) + "\r\nMinutes=5" + blanks(199) + "\r\nDate=2026-03-02" +
                                 blanks(190) + "\r\nAlarmOn=0" + blanks(199) + "\r\n";
    EXPECT_EQ(h.readSettings(), expected);
}

TEST(SettingsFile, CloseAndRestartGiveTheSixValuesBack) {
    // The cases reach the edges of each field: a UTF-8 path containing a blank, an empty sound, a
    // fractional countdown, the largest countdown of 100000, AlarmOn 2, and the years 100 and
    // 9999.
    const Shown cases[] = {
        {"/home/zoë/Sounds/réveil matin.wav", "45.5", "14", "5", DateTime::fromFields(2027, 12, 31), 1},
        {"", "0", "0", "59", DateTime::fromFields(2026, 2, 28), 2},
        {chord, "100000", "23", "0", DateTime::fromFields(9999, 12, 31), 0},
        {"/snd/bell.wav", "0.1", "1", "1", DateTime::fromFields(100, 1, 1), 1},
    };
    for (const Shown& values : cases) {
        SCOPED_TRACE(::testing::PrintToString(values));
        MainFormHarness first(present);
        first.start();
        enter(first, values);
        ASSERT_EQ(shown(first), values) << "the fields took the values as they are";
        first.time.advance(1000);
        first.form().close();
        ASSERT_TRUE(first.closed);
        const std::string file = first.readSettings();
        // The countdown is written with a lower-case d and read back with a capital D.
        EXPECT_NE(file.find("\r\nCountdownTimer=" + values.countdown + " "), std::string::npos);
        EXPECT_EQ(file.find("CountDownTimer"), std::string::npos);

        MainFormHarness second(present);
        // buildOn points the second harness at the first harness's file, so this start reads
        // exactly what the close wrote.
        second.buildOn(first.settingsFile());
        second.start();
        EXPECT_EQ(shown(second), values);
        // The alarm timer state comes back from the file too: it runs exactly when AlarmOn is
        // nonzero.
        EXPECT_EQ(second.timerEnabled("AlarmTimer"), values.alarmOn != 0);
    }
}

// Both windows read the same file at start. b closes first and a closes last, so a's six values
// replace all of b's in the file.
TEST(SettingsFile, AllSixAreWrittenAtEveryCloseSoTheLastCloseDecides) {
    MainFormHarness a(present);
    MainFormHarness b(present);
    a.start();
    b.buildOn(a.settingsFile());
    b.start();
    const Shown fromA{"/snd/a.wav", "12", "5", "6", DateTime::fromFields(2026, 4, 1), 1};
    enter(a, fromA);
    enter(b, Shown{"/snd/b.wav", "99", "20", "21", DateTime::fromFields(2026, 5, 1), 2});
    b.form().close();
    a.form().close();

    MainFormHarness after(present);
    after.buildOn(a.settingsFile());
    after.start();
    EXPECT_EQ(shown(after), fromA);
}

TEST(SettingsFile, HandWrittenFilesAreReadThroughTheFieldsOwnRules) {
    const std::string longPath = "/" + std::string(299, 'p');
    struct Case {
        const char* what;
        std::string file;
        Shown expected;
        // The key a complaint on standard error names, and the value it quotes; none when empty.
        std::string badKey = "";
        std::string badValue = "";
    };
    const auto startUp = [](const std::string& lines) { return "[START-UP]\r\n" + lines; };
    // `with` takes its Shown by value and returns the changed copy, so `defaults` itself is never
    // altered.
    const auto with = [](Shown s, auto change) {
        change(s);
        return s;
    };
    // The unnumbered cases check each field's rules. An hour of 25 or 7.5, a minute of 75 and a
    // countdown of 100001 fall back to the default without a message, while 1e3 reads as 1000.
    // AlarmOn rounds half to even: 2.5 gives 2 and 0.5 gives 0. A value of 2.6 rounds to 3, which
    // is out of range, so it falls back and is reported.
    const Case cases[] = {
        {"no file content at all", "", defaults},
        {"blanks around names and values",
         startUp(
             "  SoundFile =  /snd/a b.wav \t\r\n Hours=\t9 \r\nMinutes = 05 \r\nDate =  2026-12-25  \r\n"),
         with(defaults,
              [](Shown& s) {
                  s.sound = "/snd/a b.wav";
                  s.hours = "9";
                  // The value " 05 " comes back as "5": blanks are trimmed and the minute field
                  // drops the leading zero.
                  s.minutes = "5";
                  s.date = DateTime::fromFields(2026, 12, 25);
              })},
        {"names in any case", "[start-up]\r\nCOUNTDOWNTIMER=12\r\nsoundfile=/x.wav\r\nalarmon=1\r\n",
         with(defaults,
              [](Shown& s) {
                  s.countdown = "12";
                  s.sound = "/x.wav";
                  s.alarmOn = 1;
              })},
        {"lines ending in LF only", "[START-UP]\nHours=3\nMinutes=4\n",
         with(defaults,
              [](Shown& s) {
                  s.hours = "3";
                  s.minutes = "4";
              })},
        {"empty values are empty texts, validated",
         startUp("SoundFile=\r\nCountDownTimer=\r\nHours=\r\nMinutes=\r\n"),
         with(defaults,
              [](Shown& s) {
                  // An empty hour, minute or countdown shows as "0" and an empty sound stays
                  // empty, with no message. Only an empty AlarmOn or Date is reported.
                  s.sound = "";
                  s.countdown = "0";
                  s.hours = "0";
                  s.minutes = "0";
              })},
        {"hour 25", startUp("Hours=25\r\n"), defaults},
        {"hour 7.5", startUp("Hours=7.5\r\n"), defaults},
        {"minute 75", startUp("Minutes=75\r\n"), defaults},
        {"countdown beyond its range", startUp("CountDownTimer=100001\r\n"), defaults},
        {"countdown 1e3", startUp("CountDownTimer=1e3\r\n"),
         with(defaults, [](Shown& s) { s.countdown = "1000"; })},
        {"AlarmOn 1", startUp("AlarmOn=1\r\n"), with(defaults, [](Shown& s) { s.alarmOn = 1; })},
        {"AlarmOn 2", startUp("AlarmOn=2\r\n"), with(defaults, [](Shown& s) { s.alarmOn = 2; })},
        {"AlarmOn 1.6 rounds to 2", startUp("AlarmOn= 1.6 \r\n"),
         with(defaults, [](Shown& s) { s.alarmOn = 2; })},
        {"AlarmOn 2.5 rounds half to even", startUp("AlarmOn=2.5\r\n"),
         with(defaults, [](Shown& s) { s.alarmOn = 2; })},
        {"AlarmOn 0.5 rounds half to even", startUp("AlarmOn=0.5\r\n"), defaults},
        {"AlarmOn empty", startUp("AlarmOn=\r\n"), defaults, "AlarmOn", ""},
        {"AlarmOn not a number", startUp("AlarmOn=x\r\n"), defaults, "AlarmOn", "x"},
        {"AlarmOn 3", startUp("AlarmOn=3\r\n"), defaults, "AlarmOn", "3"},
        {"AlarmOn 2.6 rounds to 3", startUp("AlarmOn=2.6\r\n"), defaults, "AlarmOn", "2.6"},
        {"AlarmOn -1", startUp("AlarmOn=-1\r\n"), defaults, "AlarmOn", "-1"},
        {"AlarmOn beyond 16 bits", startUp("AlarmOn=70000\r\n"), defaults, "AlarmOn", "70000"},
        {"Date empty", startUp("Date=\r\n"), defaults, "Date", ""},
        {"Date names no date", startUp("Date=yesterday\r\n"), defaults, "Date", "yesterday"},
        {"Date 30 February", startUp("Date=2026-02-30\r\n"), defaults, "Date", "2026-02-30"},
        {"Date before the year 100", startUp("Date=0099-12-31\r\n"), defaults, "Date", "0099-12-31"},
        {"bad Date keeps the other keys", startUp("Hours=6\r\nDate=2026-02-30\r\nAlarmOn=1\r\n"),
         with(defaults,
              [](Shown& s) {
                  // A bad Date falls back only for itself; the Hours and AlarmOn lines around it
                  // are still taken.
                  s.hours = "6";
                  s.alarmOn = 1;
              }),
         "Date", "2026-02-30"},
        {"a 300-character sound path reads back whole", startUp("SoundFile=" + longPath + "\r\n"),
         with(defaults, [&longPath](Shown& s) { s.sound = longPath; })},
        {"keys of another section are not ours", "[Other]\r\nHours=5\r\nAlarmOn=1\r\n", defaults},
        {"comments are not keys", startUp("; Hours=5\r\n# Minutes=6\r\n"), defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.writeSettings(c.file);
        h.build();
        ::testing::internal::CaptureStderr();
        h.start();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown(h), c.expected);
        EXPECT_EQ(h.timerEnabled("AlarmTimer"), c.expected.alarmOn != 0);
        // Bad values never stop the start-up: the window still appears.
        EXPECT_TRUE(h.window().visible()) << "start-up goes on";

        const std::vector<std::string> lines = linesOf(errors);
        if (c.badKey.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            // Each bad key gives exactly one line. That line names the key and quotes the rejected
            // value, which may be empty.
            ASSERT_EQ(lines.size(), 1u) << errors;
            EXPECT_NE(lines[0].find(c.badKey), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("\"" + c.badValue + "\""), std::string::npos) << lines[0];
        }

        // The close writes what the window shows, and the next start reads it back without complaint.
        h.form().close();
        ASSERT_TRUE(h.closed);
        // The second start must be silent, because the close wrote the fields' corrected values
        // instead of the bad text from the file.
        MainFormHarness next(present);
        next.buildOn(h.settingsFile());
        ::testing::internal::CaptureStderr();
        next.start();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(shown(next), c.expected);
    }
}

TEST(SettingsFile, OtherSectionsAndCommentsStayWhereTheyAre) {
    MainFormHarness h(present);
    h.writeSettings("; written by hand\r\n"
                    "[Window]\r\n"
                    "Left=10\r\n"
                    "\r\n"
                    "[START-UP]\r\n"
                    "hours=9\r\n"
                    "# the rest is the program's\r\n"
                    "\r\n"
                    "[Other]\r\n"
                    "Key=value\r\n");
    h.start();
    h.form().close();
    // The existing Hours line is rewritten in place with the canonical key spelling and padding.
    // The five missing keys are added, in the fixed order, after the section's last line, which
    // here is the comment. They come before the blank line that precedes [Other].
    EXPECT_EQ(h.readSettings(), "; written by hand\r\n"
                                "[Window]\r\n"
                                "Left=10\r\n"
                                "\r\n"
                                "[START-UP]\r\n" +
                                    storedLine("Hours", "9") + "# the rest is the program's\r\n" +
                                    storedLine("SoundFile", chord) + storedLine("CountdownTimer", "30") +
                                    storedLine("Minutes", "42") + storedLine("Date", "2026-03-02") +
                                    storedLine("AlarmOn", "0") +
                                    "\r\n"
                                    "[Other]\r\n"
                                    "Key=value\r\n");
}

// A cut path would name another file, and the next ring would quietly play the chime instead.
TEST(SettingsFile, ALongSoundPathIsSavedWholeAndReadBackWhole) {
    // The byte 200 boundary is the edge case. Padding is only added to reach 200 bytes, so paths
    // of 200 bytes or more are written with no blanks. The padded 199-byte path must read back
    // without its trailing blank.
    const struct {
        const char* what;
        std::string caption;
        std::string stored;
    } cases[] = {
        {"ASCII, 300 bytes", "/" + std::string(299, 's'), "/" + std::string(299, 's')},
        {"UTF-8 across the 200th byte", "/" + std::string(198, 's') + "é.wav",
         "/" + std::string(198, 's') + "é.wav"},
        {"exactly 200, no padding needed", "/" + std::string(199, 's'), "/" + std::string(199, 's')},
        {"199, padded to 200", "/" + std::string(198, 's'), "/" + std::string(198, 's') + " "},
        {"4000 bytes", "/" + std::string(3999, 'd'), "/" + std::string(3999, 'd')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.start();
        h.window().control<platform::Label>("SoundLbl").setCaption(c.caption);
        h.form().close();
        const std::string file = h.readSettings();
        // Including "\r\n" after the stored value checks that nothing else follows the padding on
        // that line.
        EXPECT_NE(file.find("\r\nSoundFile=" + c.stored + "\r\n"), std::string::npos) << file.substr(0, 240);

        MainFormHarness next(present);
        next.buildOn(h.settingsFile());
        next.start();
        // The reader trims the padding, so the caption comes back exactly as it was set, including
        // the 199-byte case.
        EXPECT_EQ(next.caption("SoundLbl"), c.caption);
    }
}

TEST(SettingsFile, UnusableSettingsPathGivesTheDefaultsAndTheCloseStillCompletes) {
    MainFormHarness owner(present); // keeps a private directory alive for the blocking files
    const std::filesystem::path dir = std::filesystem::path(owner.settingsFile()).parent_path();
    // A directory standing where the file should be, so the file can be neither read nor written
    // as a regular file.
    std::filesystem::create_directories(dir / "a directory");
    owner.writeSettings("[START-UP]\r\nHours=5\r\n");
    const std::string regularFile = owner.settingsFile();
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"a directory", (dir / "a directory").string()},
        // Under a regular file no directory can be created, even by root.
        {"inside a regular file", regularFile + "/AlarmClock.INI"},
        {"inside a missing directory under a regular file", regularFile + "/sub/AlarmClock.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.buildOn(c.path);
        h.start();
        EXPECT_EQ(shown(h), defaults);
        h.click("asdgf");
        ::testing::internal::CaptureStderr();
        // The capture keeps the close's message about the failed save out of the test output; its
        // text is discarded unchecked.
        h.form().close();
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(h.closed) << "the close completes";
        // A failed save must not skip the rest of the close: the sound is still told to stop, and
        // stop is its last call.
        EXPECT_EQ(h.sound.calls.back(), "stop") << "the sound still stops";
        EXPECT_FALSE(h.sound.playing);
        // Nothing may be created at the unusable path; the first case also keeps its directory in
        // place.
        EXPECT_FALSE(std::filesystem::is_regular_file(c.path));
    }
    // The regular file used to block the two inner paths must keep its original contents.
    EXPECT_EQ(owner.readSettings(), "[START-UP]\r\nHours=5\r\n") << "the blocking file is untouched";
}

TEST(SettingsFile, AFifoInPlaceOfTheFileIsNotReadAndDoesNotBlock) {
    MainFormHarness h(present);
    // The named pipe takes the file's place, and this start must return showing the defaults.
    ASSERT_EQ(::mkfifo(h.settingsFile().c_str(), 0600), 0);
    h.start();
    EXPECT_EQ(shown(h), defaults);
    ::testing::internal::CaptureStderr();
    h.form().close();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(h.closed);
    // The close leaves the pipe where it is instead of replacing it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(h.settingsFile()));
}

TEST(SettingsFile, ValuesWrittenAfterLoadingAreTheFieldsNotTheFile) {
    // The load's own writes save nothing; the user's change saves what the fields hold, the hour that
    // the field put right included.
    MainFormHarness h(present);
    const std::string original = "[START-UP]\r\nHours=25\r\nMinutes=7\r\n";
    h.writeSettings(original);
    h.start();
    h.time.advance(10'000);
    // Ten seconds after start the file is byte for byte as written, even though the hour field
    // turned 25 into 13.
    EXPECT_EQ(h.readSettings(), original);
    h.setText("HoursTxt(1)", "8");
    // A user edit is saved within 500 ms of harness time, before any close. That save writes every
    // field, so Hours becomes 13 as the field shows it.
    h.time.advance(500);
    EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "Hours", "?"), "13");
    EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "Minutes", "?"), "8");
    h.form().close();
    // The close writes the same values again: 13 from the hour field and the user's 8 from the
    // minute field.
    EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "Hours", "?"), "13");
    EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "Minutes", "?"), "8");
}
