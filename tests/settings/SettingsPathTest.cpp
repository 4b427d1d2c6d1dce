/*
 * Tests how app::settingsFilePathFor chooses the settings file. It uses the program's own
 * directory when that directory is usable, and otherwise falls back to a config directory taken
 * from XDG_CONFIG_HOME, then HOME, then the password database. Each test points XDG_CONFIG_HOME,
 * and sometimes HOME, at temporary directories through EnvGuard, which puts the old values back
 * when it goes out of scope. The last test drives the form twice through MainFormHarness on a
 * config path that does not exist yet, so the first close must create it and the second start must
 * read it.
 */
#include "EnvGuard.h"
#include "MainFormHarness.h"

#include "alarm/MainForm.h"
#include "platform/runtime/ProfileFile.h"
#include "settings/SettingsPath.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::EnvGuard;
using testing_support::MainFormHarness;

namespace {

// Gives the temporary directory itself when no name is passed, otherwise the path of that name
// inside it; nothing is created.
std::string path(const QTemporaryDir& dir, const char* name = nullptr) {
    return name ? dir.filePath(name).toStdString() : dir.path().toStdString();
}

} // namespace

TEST(SettingsPath, AWritableProgramDirectoryHoldsTheFile) {
    QTemporaryDir program;
    QTemporaryDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", path(config).c_str());
    // A fresh QTemporaryDir belongs to this user and is writable, so the file goes beside the
    // program rather than under the config directory.
    EXPECT_EQ(app::settingsFilePathFor(path(program)), path(program) + "/AlarmClock.INI");
    EXPECT_EQ(app::settingsFilePathFor(path(program) + "/"), path(program) + "/AlarmClock.INI")
        << "a directory text that ends in a separator gets no second one";
}

TEST(SettingsPath, AnUnusableOrSystemProgramDirectoryFallsBackToTheConfigDirectory) {
    QTemporaryDir scratch;
    QTemporaryDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", path(config).c_str());
    // Makes a path that exists but is a plain file, not a directory.
    std::ofstream(path(scratch, "plain-file")) << "x";
    const std::string fallback = path(config) + "/zorvo-alarm-clock/AlarmClock.INI";
    // Covers a missing path, a plain file and system directories; all six must give the same
    // fallback.
    for (const std::string& program :
         {path(scratch, "missing"), path(scratch, "plain-file"), std::string("/usr/bin"),
          std::string("/usr/local/bin"), std::string("/bin"), std::string("/usr")}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(app::settingsFilePathFor(program), fallback);
    }
}

// Others could plant a file or a link beside the program in a folder they can write, or that is theirs:
// a sticky folder open to all (as /tmp), one open to the group, or another user's.
TEST(SettingsPath, AProgramFolderThatOthersCanWriteOrOwnIsNotUsed) {
    QTemporaryDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", path(config).c_str());
    const std::string fallback = path(config) + "/zorvo-alarm-clock/AlarmClock.INI";
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
    };
    const Case cases[] = {
        {"sticky and open to all", 01777, false}, {"open to all", 0777, false},
        {"open to the group", 0775, false},       {"another user's, open to this one", 0777, true},
        {"another user's", 0755, true},
    };
    for (const Case& c : cases) {
        // Only root can change a directory's owner, so the two other-owner cases are skipped
        // silently for other users.
        if (c.otherOwner && geteuid() != 0)
            continue;
        SCOPED_TRACE(c.what);
        QTemporaryDir program;
        // Sets the exact mode of the case, including the sticky bit in 01777, over whatever mode
        // QTemporaryDir created.
        ASSERT_EQ(chmod(path(program).c_str(), c.mode), 0);
        if (c.otherOwner) {
            // Gives the directory to an owner and group other than root, which the test runs as
            // when it gets here.
            ASSERT_EQ(chown(path(program).c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(app::settingsFilePathFor(path(program)), fallback);
    }
}

TEST(SettingsPath, TheConfigDirectoryComesFromXdgThenHome) {
    QTemporaryDir config;
    QTemporaryDir home;
    // The last case unsets both variables, so its expected path is built from this user's
    // password-database home.
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string fromPasswd = std::string(entry->pw_dir) + "/.config/zorvo-alarm-clock/AlarmClock.INI";
    const std::string configDir = path(config);
    const std::string homeDir = path(home);
    // The c_str pointers stored in the table stay valid because configDir and homeDir outlive the
    // loop.
    const struct {
        const char* what;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", configDir.c_str(), homeDir.c_str(),
         configDir + "/zorvo-alarm-clock/AlarmClock.INI"},
        {"no XDG_CONFIG_HOME", nullptr, homeDir.c_str(),
         homeDir + "/.config/zorvo-alarm-clock/AlarmClock.INI"},
        {"relative XDG_CONFIG_HOME is ignored", "relative/config", homeDir.c_str(),
         homeDir + "/.config/zorvo-alarm-clock/AlarmClock.INI"},
        {"empty XDG_CONFIG_HOME is ignored", "", homeDir.c_str(),
         homeDir + "/.config/zorvo-alarm-clock/AlarmClock.INI"},
        {"neither: the password database's home", nullptr, nullptr, fromPasswd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A nullptr value removes the variable; both guards restore the old values at the end of
        // each iteration.
        EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
        EnvGuard homeGuard("HOME", c.home);
        // /usr/bin always falls back, so only the choice of config directory is exercised here.
        EXPECT_EQ(app::settingsFilePathFor("/usr/bin"), c.expected);
    }
}

TEST(SettingsPath, TheProgramBesideItsWritableBuildDirectoryUsesThatDirectory) {
    QTemporaryDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", path(config).c_str());
    // The build puts the test program in this directory; it is the program's directory the path must name.
    EXPECT_EQ(app::settingsFilePath(), std::string(ALARM_TEST_BINARY_DIR) + "/AlarmClock.INI");
}

TEST(SettingsPath, AnInstalledProgramCreatesItsConfigDirectoryAtTheCloseAndReadsItNextTime) {
    QTemporaryDir config;
    // The not-yet subdirectory does not exist, so choosing the path must not depend on it being
    // there.
    EnvGuard xdg("XDG_CONFIG_HOME", (path(config) + "/not-yet").c_str());
    const std::string file = app::settingsFilePathFor("/usr/bin");
    ASSERT_EQ(file, path(config) + "/not-yet/zorvo-alarm-clock/AlarmClock.INI");

    // Builds on the chosen file instead of the harness's own settings file.
    MainFormHarness first;
    first.buildOn(file);
    first.start();
    first.setText("StopTimeTxt", "90");
    first.form().close();
    ASSERT_TRUE(first.closed);
    // Gives "?" if the key was never written, so the check fails unless the close saved the value.
    EXPECT_EQ(platform::readProfileString(file, "START-UP", "CountDownTimer", "?"), "90");

    // A fresh harness whose start reads the same file, so 90 must come back into the field.
    MainFormHarness second;
    second.buildOn(file);
    second.start();
    EXPECT_EQ(second.text("StopTimeTxt"), "90");
}
