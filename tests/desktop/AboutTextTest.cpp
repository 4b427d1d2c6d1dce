/*
 * Tests the About box that Command4 opens. The checks cover its exact title and text, the CR LF
 * line layout and version numbers that app::aboutText builds, and how the window steps aside while
 * the box is open and then returns. The fake message box records each message and runs whileOpen
 * during its modal time. That hook is where window visibility, the icon, the timers and the Resize
 * count are checked.
 */
#include "MainFormHarness.h"

#include "desktop/AboutText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using platform::Form;
using platform::WindowState;
using testing_support::MainFormHarness;

namespace {

// The message split at its CR LF pairs; a lone CR or LF stays inside its line and shows as a fault.
std::vector<std::string> lines(const std::string& text) {
    // For example "a\r\n\r\nb" gives {"a", "", "b"}, a text ending in CR LF gives a last empty
    // line, and an empty text gives one empty line.
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        result.push_back(text.substr(start, at - start));
        // Skips both bytes of the pair, so the next search starts after the LF.
        start = at + 2;
    }
    result.push_back(text.substr(start));
    return result;
}

} // namespace

TEST(AboutBox, ShowsTheExactMessageUnderTheProgramsTitle) {
    MainFormHarness h;
    h.start();
    h.click("Command4");
    ASSERT_EQ(h.messageBox.shown.size(), 1u);
    EXPECT_EQ(h.messageBox.shown[0].title, "Zorvo's Alarm Clock");
    EXPECT_EQ(h.messageBox.shown[0].text,
              "Zorvo's Alarm Clock - version 1.0.0\r\n"
              "\r\n"
              "Thank you for trying this little clock. May it wake you gently and keep you on time. Enjoy\r\n"
              "\r\n"
              "Get other great programmes at https://www.example.org/zorvo\r\n"
              "Comments and suggestions welcome: zorvo@example.org\r\n"
              "\r\n"
              "This program comes with no warranty of any kind; use it at your own risk.");
}

TEST(AboutBox, TheMessageHasItsFiveLinesAndBlankLinesInPlace) {
    // Version 1.0.0, the same one the window shows.
    const std::string text = app::aboutText(1, 0, 0);
    const std::vector<std::string> all = lines(text);
    // Eight parts means exactly seven CR LF pairs, blank lines included.
    ASSERT_EQ(all.size(), 8u);
    for (const std::string& line : all)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone line break in: " << line;
    EXPECT_EQ(all[0], "Zorvo's Alarm Clock - version 1.0.0");
    EXPECT_EQ(all[1], "");
    ASSERT_GE(all[2].size(), 5u);
    EXPECT_EQ(all[2].substr(all[2].size() - 5), "Enjoy") << "the note ends in Enjoy, with no full stop";
    EXPECT_EQ(all[3], "");
    // rfind with a start of 0 matches only at the front, so this tests the prefix.
    EXPECT_EQ(all[4].rfind("Get other great programmes at ", 0), 0u);
    EXPECT_NE(all[4].find("example.org"), std::string::npos);
    EXPECT_EQ(all[5].rfind("Comments and suggestions welcome: ", 0), 0u);
    EXPECT_NE(all[5].find("@example.org"), std::string::npos);
    EXPECT_EQ(all[6], "");
    EXPECT_FALSE(all[7].empty()) << "the disclaimer is the last line, with nothing after it";
}

TEST(AboutBox, TheVersionNumbersAreWrittenAsWholeNumbers) {
    struct Case {
        int major, minor, revision;
        const char* firstLine;
    };
    for (const Case& c : {Case{1, 0, 0, "Zorvo's Alarm Clock - version 1.0.0"},
                          Case{2, 10, 3, "Zorvo's Alarm Clock - version 2.10.3"},
                          Case{0, 9, 9999, "Zorvo's Alarm Clock - version 0.9.9999"}}) {
        EXPECT_EQ(lines(app::aboutText(c.major, c.minor, c.revision))[0], c.firstLine);
    }
}

TEST(AboutBox, TheWindowStepsAsideWhileTheBoxIsOpenAndComesBackAfter) {
    MainFormHarness h;
    h.start();
    h.setText("StopTimeTxt", "600");
    // Command2 starts a 600 countdown, which must keep running while the modal box is open.
    h.click("Command2"); // a running countdown goes on behind the box
    h.time.advance(1000);
    int resizes = 0;
    // Keeps the window's own handler so the count adds to it rather than replacing it.
    const std::function<void()> resize = h.window().onResize;
    h.window().onResize = [&] {
        ++resizes;
        resize();
    };
    bool checked = false;
    // Runs while the box is open, the only point at which the hidden state can be seen.
    h.messageBox.whileOpen = [&] {
        checked = true;
        EXPECT_FALSE(h.window().visible());
        EXPECT_EQ(h.window().windowState(), WindowState::Normal) << "hiding is not minimising";
        EXPECT_FALSE(h.notificationArea.shown());
        EXPECT_EQ(h.notificationArea.adds, 0);
        EXPECT_EQ(resizes, 0);
        EXPECT_TRUE(h.timerEnabled("ClockUpdater"));
        EXPECT_EQ(h.timerInterval("AlarmTimer"), 200);
        EXPECT_TRUE(h.timerEnabled("StopWatchTimer"));
        EXPECT_FALSE(h.window().showInTaskbar());
    };
    h.click("Command4");
    ASSERT_TRUE(checked);
    EXPECT_TRUE(h.window().visible());
    EXPECT_EQ(h.window().windowState(), WindowState::Normal);
    EXPECT_FALSE(h.window().showInTaskbar());
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(h.notificationArea.adds, 0);
    EXPECT_TRUE(h.timerEnabled("StopWatchTimer"));

    // A second look works the same way.
    h.click("Command4");
    // The fake keeps every message shown, so a second open gives two.
    EXPECT_EQ(h.messageBox.shown.size(), 2u);
    EXPECT_TRUE(h.window().visible());
}
