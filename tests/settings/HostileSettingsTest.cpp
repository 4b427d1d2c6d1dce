#include "AllocationCounter.h"
#include "MainFormHarness.h"
#include "StderrCapture.h"

#include "alarm/MainForm.h"
#include "platform/forms/Label.h"
#include "platform/runtime/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::DateTime;
using testing_support::AllocationCounter;
using testing_support::MainFormHarness;
using testing_support::StderrCapture;
namespace fs = std::filesystem;

namespace {

const DateTime present = DateTime::fromFields(2026, 3, 2, 13, 42, 0);

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void makeSparse(const std::string& path, std::size_t size) {
    std::ofstream(path) << "[START-UP]\r\nAlarmOn=1\r\n";
    fs::resize_file(path, size);
}

} // namespace

// A settings file that cannot be read gives a clock with the defaults that says so at once, in one line
// naming the file, and never writes over it: not after the user's changes, not at the close.
TEST(HostileSettings, AnUnreadableFileIsNamedAtStartAndNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in its place", [](const std::string& path) { fs::create_directory(path); }, "folder"},
        {"larger than the bound",
         [](const std::string& path) { makeSparse(path, platform::MaxProfileFileBytes + 1); },
         "larger than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        c.make(h.settingsFile());
        const auto before = fs::last_write_time(h.settingsFile());
        StderrCapture error;
        h.start();
        const std::string atStart = error.text();
        EXPECT_EQ(lineCount(atStart), 1u) << atStart;
        EXPECT_NE(atStart.find(h.settingsFile()), std::string::npos) << atStart;
        EXPECT_NE(atStart.find(c.reason), std::string::npos) << atStart;
        EXPECT_EQ(h.alarmOn(), 0);

        h.setText("HoursTxt(0)", "9");
        h.setAlarmOn(1);
        h.time.advance(1000);
        h.form().close();
        EXPECT_TRUE(h.closed);
        EXPECT_EQ(error.text(), atStart) << "nothing more is said";
        EXPECT_EQ(fs::last_write_time(h.settingsFile()), before);
        if (fs::is_regular_file(h.settingsFile())) {
            EXPECT_EQ(fs::file_size(h.settingsFile()), platform::MaxProfileFileBytes + 1);
        }
    }
}

// Mode 000 stops everyone but root, so the case runs as another user in a child process.
TEST(HostileSettings, AFileWithoutReadPermissionIsNamedAndLeftAlone) {
    fs::path dir = fs::temp_directory_path() / ("unreadable-" + std::to_string(getpid()));
    fs::create_directory(dir);
    const std::string file = (dir / "AlarmClock.INI").string();
    std::ofstream(file) << "[START-UP]\r\nAlarmOn=1\r\n";
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    const uid_t other = 65534;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), other, other), 0);
        ASSERT_EQ(chown(file.c_str(), other, other), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(other) != 0 || setuid(other) != 0))
            _exit(10);
        app::SettingsFile settings(file);
        const app::SettingsFile::Loaded loaded = settings.load(present);
        if (loaded.problems.size() != 1 || loaded.problems[0].find(file) == std::string::npos ||
            loaded.problems[0].find("Permission denied") == std::string::npos)
            _exit(11);
        if (loaded.settings.alarmOn != 0)
            _exit(12);
        // The folder is writable: only the rule stops the save.
        if (settings.save(loaded.settings))
            _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no user change, 11 the line, 12 the value, 13 the save";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[START-UP]\r\nAlarmOn=1\r\n");
    fs::remove_all(dir);
}

// A large file is read and rewritten with memory in proportion to it: at its peak less than twice the
// file's size, whatever its lines hold (many short ones, one huge value), and the rest of it is kept.
TEST(HostileSettings, ALargeFileTakesLessThanTwiceItsSizeToReadAndRewrite) {
    constexpr std::size_t size = 20u << 20;
    struct Case {
        const char* what;
        std::string bytes;
        // Whether the bulk of the file is outside the six keys, and so stays.
        bool bulkStays;
    };
    const std::string keys = "[START-UP]\r\nHours=7\r\nMinutes=5\r\nAlarmOn=1\r\n";
    const Case cases[] = {
        {"many empty lines first", std::string(size, '\n') + keys, true},
        {"many short comment lines after",
         keys +
             [] {
                 std::string lines;
                 while (lines.size() < size)
                     lines += ";c\n";
                 return lines;
             }(),
         true},
        // A value longer than any path is refused as it is read, and the save replaces it.
        {"one huge sound value", keys + "SoundFile=" + std::string(size, 's') + "\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.writeSettings(c.bytes);
        app::SettingsFile file(h.settingsFile());
        StderrCapture error;
        AllocationCounter::reset();
        const app::SettingsFile::Loaded loaded = file.load(present);
        const std::size_t loadPeak = AllocationCounter::peakBytes();
        EXPECT_LT(loadPeak, 2 * c.bytes.size()) << "load";
        EXPECT_EQ(loaded.settings.hour, "7");
        EXPECT_EQ(loaded.settings.alarmOn, 1);

        app::Settings changed = loaded.settings;
        changed.minute = "6";
        AllocationCounter::reset();
        ASSERT_TRUE(file.save(changed));
        EXPECT_LT(AllocationCounter::peakBytes(), 2 * c.bytes.size()) << "save";
        EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "Minutes", "?"), "6");
        EXPECT_EQ(h.readSettings().size() > c.bytes.size(), c.bulkStays);
    }
}

// Values are echoed cut to about 80 characters with a mark, and control characters never reach the
// terminal: a title-setting and screen-clearing escape comes out as text.
TEST(HostileSettings, BadValuesAreEchoedShortAndEscaped) {
    struct Case {
        const char* what;
        std::string date;
        std::string shown;
    };
    const Case cases[] = {
        {"terminal escapes",
         "\x1b]0;owned\x07\x1b[2J\x9b"
         "2J\xc2\x9b"
         "1",
         "\\x1b]0;owned\\x07\\x1b[2J\\x9b2J\\xc2\\x9b1"},
        {"a tab", "2026-01-01\tX", "2026-01-01\\tX"},
        {"20 MB", std::string(20u << 20, 'd'), std::string(80, 'd') + "... (20971520 bytes)"},
        {"UTF-8 is kept", "jour férié", "jour férié"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.writeSettings("[START-UP]\r\nDate=" + c.date + "\r\nAlarmOn=" + c.date + "\r\n");
        StderrCapture error;
        h.start();
        const std::string text = error.text();
        EXPECT_EQ(lineCount(text), 2u) << text;
        EXPECT_NE(text.find("zorvo-alarm-clock: settings: bad Date value \"" + c.shown + "\", using "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nzorvo-alarm-clock: settings: bad AlarmOn value \"" + c.shown + "\", using "),
                  std::string::npos)
            << text;
    }
}

// A chosen sound whose name the settings file cannot hold is refused with a message, and the sound that
// was chosen before stays, in the window and in the file.
TEST(HostileSettings, ASoundNameTheFileCannotHoldIsRefusedWhenChosen) {
    struct Case {
        const char* what;
        std::string name;
        const char* reason;
    };
    const Case cases[] = {
        {"a line break", "/snd/a\nb.wav", "line break"},
        {"a carriage return", "/snd/a\rb.wav", "line break"},
        {"a blank at the end", "/snd/bell.wav ", "blank"},
        {"a blank at the start", " /snd/bell.wav", "blank"},
        {"longer than a path", "/" + std::string(5000, 'p') + ".wav", "longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        h.writeSettings("[START-UP]\r\nSoundFile=/snd/before.wav\r\n");
        h.start();
        h.fileDialog.answer = c.name;
        h.click("ChooseSound");
        ASSERT_EQ(h.messageBox.shown.size(), 1u);
        EXPECT_NE(h.messageBox.shown[0].text.find(c.reason), std::string::npos) << h.messageBox.shown[0].text;
        EXPECT_NE(h.messageBox.shown[0].text.find("/snd/before.wav"), std::string::npos);
        EXPECT_EQ(h.caption("SoundLbl"), "/snd/before.wav");
        h.form().close();
        EXPECT_EQ(platform::readProfileString(h.settingsFile(), "START-UP", "SoundFile", "?"),
                  "/snd/before.wav");
    }
}
