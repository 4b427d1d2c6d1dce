/*
 * Checks how SettingsFile::ringVolume reads the RingVolume key and that the program's own saves
 * never rewrite that key. Each case starts a fresh harness, writes the file only when it has
 * content, and reads the percent directly without starting the window. A bad value, such as one
 * above 100, a negative, a non-digit, an empty value or a long number, falls back to 50 and sets a
 * problem text. A value of 0 is accepted as its own setting.
 */
#include "MainFormHarness.h"

#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <string>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

const DateTime present = DateTime::fromFields(2026, 3, 2, 13, 42, 0);

TEST(RingVolume, IsReadFromTheSettingsSection) {
    const struct {
        const char* what;
        std::string file; // "" for no file at all
        int percent;
        bool problem;
    } cases[] = {
        {"no file", "", 50, false},
        {"no key", "[START-UP]\r\nHours=7\r\n", 50, false},
        {"0 leaves the output alone", "[START-UP]\r\nRingVolume=0\r\n", 0, false},
        {"1", "[START-UP]\r\nRingVolume=1\r\n", 1, false},
        {"100", "[START-UP]\r\nRingVolume=100\r\n", 100, false},
        {"blank-padded, any case of the key", "[start-up]\nringvolume=  35   \n", 35, false},
        {"leading zeros", "[START-UP]\r\nRingVolume=050\r\n", 50, false},
        {"in another section only", "[Other]\r\nRingVolume=10\r\n", 50, false},
        {"101", "[START-UP]\r\nRingVolume=101\r\n", 50, true},
        {"negative", "[START-UP]\r\nRingVolume=-5\r\n", 50, true},
        {"with a percent sign", "[START-UP]\r\nRingVolume=30%\r\n", 50, true},
        {"a fraction", "[START-UP]\r\nRingVolume=30.5\r\n", 50, true},
        {"a word", "[START-UP]\r\nRingVolume=loud\r\n", 50, true},
        {"empty", "[START-UP]\r\nRingVolume=\r\n", 50, true},
        {"a long number", "[START-UP]\r\nRingVolume=0000000000050\r\n", 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainFormHarness h(present);
        // An empty file text means no file is written at all, so the "no file" case checks the
        // default of 50 with nothing on disk.
        if (!c.file.empty())
            h.writeSettings(c.file);
        const app::SettingsFile::RingVolume volume = app::SettingsFile(h.settingsFile()).ringVolume();
        EXPECT_EQ(volume.percent, c.percent);
        // A non-empty problem text is the only signal of a bad value, so a valid value must leave
        // it empty.
        EXPECT_EQ(!volume.problem.empty(), c.problem) << volume.problem;
        if (c.problem) {
            EXPECT_NE(volume.problem.find("RingVolume"), std::string::npos) << volume.problem;
            // The problem text must name the key and fit on one line, so it can be printed as a
            // single message.
            EXPECT_EQ(volume.problem.find('\n'), std::string::npos) << volume.problem;
        }
    }
}

// The key is the user's: the program's saves keep its line byte for byte, wherever it stands.
TEST(RingVolume, IsNeverWrittenByTheProgram) {
    // The three lines cover a valid 0, a lower-case key with blanks around "=" and the value, and
    // a value that is not a number. Each must come through a start and close unchanged.
    for (const std::string line : {"RingVolume=0", "ringvolume = 70 ", "RingVolume=loud"}) {
        SCOPED_TRACE(line);
        MainFormHarness h(present);
        h.writeSettings("[START-UP]\r\n" + line + "\r\nHours=7\r\n");
        h.start();
        h.form().close();
        ASSERT_TRUE(h.closed);
        const std::string saved = h.readSettings();
        // rfind with position 0 only matches at the very start of the file, so the section header,
        // the user's line exactly as written and then Hours=7 must all stand first and in that
        // order.
        EXPECT_EQ(saved.rfind("[START-UP]\r\n" + line + "\r\nHours=7", 0), 0u) << saved;
        // Searching past the end of the user's line checks that the save did not append a second
        // RingVolume key of its own.
        EXPECT_EQ(saved.find("RingVolume", saved.find(line) + line.size()), std::string::npos) << saved;
    }
}

} // namespace
