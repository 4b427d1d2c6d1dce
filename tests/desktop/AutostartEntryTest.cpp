// The autostart entry that the close keeps: written while an alarm waits, removed when none does, and never
// an entry the user changed or wrote. Judged by the bytes of the file in a private folder.

#include "desktop/AutostartEntry.h"
#include "MainFormHarness.h"
#include "StderrCapture.h"
#include "TzGuard.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using app::AutostartEntry;
using platform::DateTime;
using testing_support::MainFormHarness;
using testing_support::StderrCapture;
using testing_support::TzGuard;

std::optional<std::string> contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string ours = AutostartEntry::text(MainFormHarness::Program);

std::string with(std::string entry, const std::string& from, const std::string& to) {
    entry.replace(entry.find(from), from.size(), to);
    return entry;
}

// What the window is like at its close, and what was at the entry's place before.
struct CloseCase {
    const char* name;
    int armed;
    int minutesAhead; // the alarm moment, from the close
    std::optional<std::string> before;
    // The bytes at the place after the close; none when the file must be gone.
    std::optional<std::string> after;
};

TEST(Autostart, TheCloseKeepsTheEntryForAWaitingAlarmAndNeverTouchesTheUsers) {
    TzGuard zone("Europe/Berlin");
    const std::string hidden = ours + "Hidden=true\n";
    const std::string turnedOffInGnome = ours + "X-GNOME-Autostart-enabled=false\n";
    const std::string otherExec = with(ours, "\nExec=/opt/zorvo/bin/zorvo-alarm-clock\n",
                                       "\nExec=/opt/zorvo/bin/zorvo-alarm-clock --at-login\n");
    const std::string foreign = with(ours, "X-Zorvo-Written-By=zorvo-alarm-clock\n", "");
    const std::string olderOfOurs = with(ours, "Terminal=false\n", "");
    const CloseCase cases[] = {
        {"armed, ahead", 1, 30, std::nullopt, ours},
        {"armed grayed, ahead", 2, 30, std::nullopt, ours},
        {"armed, a day ahead, over an older entry of ours", 1, 24 * 60, olderOfOurs, ours},
        {"armed, ahead, already written", 1, 30, ours, ours},
        {"disarmed, with no entry", 0, 30, std::nullopt, std::nullopt},
        {"disarmed, after an armed close", 0, 30, ours, std::nullopt},
        {"armed but passed", 1, -5, ours, std::nullopt},
        {"armed, ahead, over the user's Hidden=true", 1, 30, hidden, hidden},
        {"disarmed, the user's Hidden=true", 0, 30, hidden, hidden},
        {"disarmed, turned off in GNOME", 0, 30, turnedOffInGnome, turnedOffInGnome},
        {"armed, ahead, another Exec", 1, 30, otherExec, otherExec},
        {"disarmed, another Exec", 0, 30, otherExec, otherExec},
        {"armed, ahead, an entry the clock did not write", 1, 30, foreign, foreign},
        {"disarmed, an entry the clock did not write", 0, 30, foreign, foreign},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime start = DateTime::fromFields(2026, 3, 2, 7, 0, 0);
        MainFormHarness h(start);
        if (c.before)
            writeFile(h.autostartFile(), *c.before);
        h.start();
        h.setAlarm(start.addMinutes(c.minutesAhead));
        h.setAlarmOn(c.armed);
        h.time.advance(1000);
        StderrCapture error;
        h.form().close();
        ASSERT_TRUE(h.closed);
        EXPECT_EQ(contentOf(h.autostartFile()), c.after);
        EXPECT_EQ(error.text(), "");
    }
}

// The entry is judged at the close: an alarm that rang is no longer armed, one whose moment passed unseen
// will not ring at the next start either.
TEST(Autostart, AnAlarmThatRangOrPassedLeavesNoEntry) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h(DateTime::fromFields(2026, 3, 2, 7, 29, 0));
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    h.time.advance(1000);
    h.form().saveSettings();
    writeFile(h.autostartFile(), ours);
    h.time.advance(62000);
    ASSERT_TRUE(h.form().ringing());
    h.form().close();
    EXPECT_FALSE(fs::exists(h.autostartFile()));
}

TEST(Autostart, AFolderThatCannotBeWrittenCostsOneLineAndTheSettingsAreSaved) {
    TzGuard zone("Europe/Berlin");
    MainFormHarness h;
    // The config folder is a plain file, so nothing can be made in it, not even by root.
    writeFile(fs::path(h.autostartFile()).parent_path().parent_path().string() + "-file", "");
    const std::string blocked = fs::path(h.autostartFile()).parent_path().parent_path().string() + "-file";
    h.mainForm = std::make_unique<app::MainForm>(
        app::Services{h.time.clock, h.time.scheduler, h.sound, h.notificationArea, h.fileDialog, h.messageBox,
                      h.wakeUp, h.sleepInhibitor},
        app::SettingsFile(h.settingsFile()),
        AutostartEntry(blocked + "/autostart/zorvo-alarm-clock.desktop", MainFormHarness::Program));
    h.mainForm->onClosed = [&h] { h.closed = true; };
    h.start();
    StderrCapture error;
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    // The change is saved soon, and tries the entry then; the close tries again without a second line.
    h.time.advance(1000);
    h.form().close();
    EXPECT_TRUE(h.closed);
    const std::string text = error.text();
    EXPECT_EQ(
        text.rfind("zorvo-alarm-clock: the clock will not start at the next login for the alarm: cannot "
                   "create the folder " +
                       blocked + "/autostart",
                   0),
        0u)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(h.readSettings().find("AlarmOn=1"), std::string::npos) << h.readSettings();
}

// Exec quotes an argument with a reserved character whole, escapes inside the quotes what keeps a meaning
// there, doubles a percent sign, and then applies the format's string escapes (so a backslash in a quoted
// argument is four).
TEST(Autostart, ExecQuotesAndEscapesTheProgramsPath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/zorvo-alarm-clock", "/usr/bin/zorvo-alarm-clock"},
        {"/home/ann/My Apps/zorvo-alarm-clock", "\"/home/ann/My Apps/zorvo-alarm-clock\""},
        {"/home/ann/Ann's/clock", "\"/home/ann/Ann's/clock\""},
        {"/opt/$HOME/clock", "\"/opt/\\\\$HOME/clock\""},
        {"/opt/a\"b/clock", "\"/opt/a\\\\\"b/clock\""},
        {"/opt/back\\slash/clock", "\"/opt/back\\\\\\\\slash/clock\""},
        {"/opt/100%/clock", "/opt/100%%/clock"},
        {"/opt/tick`s/clock", "\"/opt/tick\\\\`s/clock\""},
        {"/opt/a;b/clock", "\"/opt/a;b/clock\""},
        {"/opt/new\nline/clock", "\"/opt/new\\nline/clock\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AutostartEntry::execValue(c.path), c.exec);
    }
}

} // namespace
