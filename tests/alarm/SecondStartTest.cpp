/*
 * Tests form().secondStart, which hands a later start's command-line text to the running window.
 * Empty text brings the window back shown and in the normal state, with no notification-area icon
 * and no taskbar button, and without ringing. Any non-empty text, even a single space, rings. Each
 * case is tried with the window in the tray, minimised without a notification area, and shown.
 */
#include "MainFormHarness.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using platform::WindowState;
using testing_support::MainFormHarness;

namespace {

// Where the window waits when a later start of the program hands over its command-line text.
struct Waiting {
    const char* name;
    // Moves the window to its waiting place after start().
    std::function<void(MainFormHarness&)> put;
};

const Waiting waitings[] = {
    {"in the tray", [](MainFormHarness& h) { h.window().setWindowState(WindowState::Minimized); }},
    {"minimised without a tray",
     [](MainFormHarness& h) {
         // With no notification area present, minimising leaves no icon to restore the window
         // from.
         h.notificationArea.present = false;
         h.window().setWindowState(WindowState::Minimized);
     }},
    {"shown", [](MainFormHarness&) {}},
};

TEST(SecondStart, NoTextBringsTheWindowBackInItsNormalStateWithoutARing) {
    for (const Waiting& waiting : waitings) {
        SCOPED_TRACE(waiting.name);
        MainFormHarness h;
        h.start();
        waiting.put(h);
        h.form().secondStart("");
        EXPECT_TRUE(h.window().visible());
        EXPECT_EQ(h.window().windowState(), WindowState::Normal);
        EXPECT_FALSE(h.notificationArea.shown());
        EXPECT_FALSE(h.window().showInTaskbar());
        EXPECT_FALSE(h.form().ringing());
        EXPECT_TRUE(h.sound.calls.empty());
        h.time.advance(1000);
        // One second covers two 500 ms flashes, so a ring's blink would have hidden the window at
        // least once.
        EXPECT_TRUE(h.window().visible()) << "no blink";
    }
}

TEST(SecondStart, AnyTextRingsWhereverTheWindowWaits) {
    for (const Waiting& waiting : waitings) {
        // A single space already counts as text.
        for (const char* text : {"x", " ", "--help"}) {
            SCOPED_TRACE(std::string(waiting.name) + ", \"" + text + "\"");
            MainFormHarness h;
            h.start();
            waiting.put(h);
            h.form().secondStart(text);
            EXPECT_TRUE(h.form().ringing());
            EXPECT_EQ(h.sound.playing, app::DefaultSoundName);
            EXPECT_EQ(h.window().windowState(), WindowState::Normal);
            EXPECT_FALSE(h.notificationArea.shown());
        }
    }
}

// The user may have put another window above the clock's since; a second start without text brings the
// clock's window to the front and gives it the keyboard.
TEST(SecondStart, NoTextRaisesTheWindowAboveAnotherAndActivatesIt) {
    MainFormHarness h;
    h.start();
    QWidget* window = h.window().widget();
    // Another top-level window takes activation first, so the check proves that secondStart itself
    // activates the clock's window.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    h.form().secondStart("");
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::activeWindow(), window);
}

} // namespace
