/*
 * Builds the main form through MainFormHarness and checks it against its design. The checks cover
 * the fixed window, each control's parent and place (converted from twips at fifteen per pixel),
 * captions, colours, fonts, the starting timers, the focus and tab order, and the table of
 * readable control names. Each test makes its own harness. After build() the design's placeholder
 * captions and timer intervals are still in place. They change only when start() performs the
 * first show, so tests that check the pristine design stop at build().
 */
#include "MainFormHarness.h"

#include "alarm/MainFormDesign.h"
#include "platform/forms/Button.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using testing_support::MainFormHarness;

namespace {

// Finds a control by object name anywhere under the window widget, because findChild searches
// recursively and so also reaches controls inside frames. Indexed design names such as
// "HoursTxt(1)" are matched as whole strings. The result is nullptr when no widget has the name.
QWidget* child(MainFormHarness& h, const char* name) {
    return h.window().widget()->findChild<QWidget*>(QString::fromLatin1(name));
}

// One row of the design: the control's name, the name of the frame that holds it (empty for a
// control placed directly on the window), and its rectangle.
struct Placement {
    const char* name;
    const char* parent;
    // Each value is divided by 15 to get pixels. For example, Command4 at left 7800, top 3840,
    // size 615×375 must sit at (520, 256) and be 41×25.
    int left, top, width, height; // twips, as designed
};

// Every control's place as the design gives it, in twips.
const Placement placements[] = {
    {"Command4", "", 7800, 3840, 615, 375},
    {"Frame2", "", 120, 120, 8295, 3495},
    {"Frame1", "", 240, 3720, 4695, 1335},
    {"ChooseSound", "", 5520, 3840, 1335, 375},
    {"Command1", "", 240, 5280, 8415, 615},
    {"asdgf", "Frame2", 4800, 960, 855, 375},
    {"AlarmOn", "Frame2", 4800, 480, 1815, 255},
    {"NowBtn", "Frame2", 600, 480, 975, 375},
    {"HoursTxt(1)", "Frame2", 3000, 600, 345, 285},
    {"UpDown1(0)", "Frame2", 2640, 600, 195, 285},
    {"Calendar1", "Frame2", 360, 1080, 3735, 2295},
    {"HoursTxt(0)", "Frame2", 2280, 600, 345, 285},
    {"UpDown1(1)", "Frame2", 3360, 600, 195, 285},
    {"Command3", "Frame1", 3600, 360, 855, 735},
    {"Command2", "Frame1", 2640, 360, 855, 735},
    {"StopTimeTxt", "Frame1", 1560, 360, 855, 285},
    {"TimeLeftCounter", "Frame1", 240, 840, 1455, 255},
};

} // namespace

TEST(MainFormDesign, WindowIsFixedOnTopWithoutTaskbarButton) {
    MainFormHarness h;
    h.build();
    QWidget* window = h.window().widget();
    EXPECT_EQ(window->windowTitle(), "Zorvo's Alarm Clock");
    // The minimum and maximum sizes are equal, so the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), QSize(584, 402));
    EXPECT_EQ(window->maximumSize(), QSize(584, 402));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(h.window().showInTaskbar());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(192, 192, 255));
}

TEST(MainFormDesign, ControlsSitWhereDesignedAtFifteenTwipsAPixel) {
    MainFormHarness h;
    h.build();
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        QWidget* widget = child(h, p.name);
        ASSERT_NE(widget, nullptr);
        // The window itself has no object name in the table, so a control placed directly on it is
        // given the empty parent name its row uses.
        const QString parent =
            widget->parentWidget() == h.window().widget() ? "" : widget->parentWidget()->objectName();
        EXPECT_EQ(parent, QString::fromLatin1(p.parent));
        // geometry() is relative to the parent, so a control inside a frame is checked at its
        // offset within that frame.
        EXPECT_EQ(widget->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
    }
}

TEST(MainFormDesign, CaptionsColoursAndFontsAsDesigned) {
    MainFormHarness h;
    h.build();
    EXPECT_EQ(static_cast<QGroupBox*>(child(h, "Frame2"))->title(), "Alarm Clock");
    EXPECT_EQ(static_cast<QGroupBox*>(child(h, "Frame1"))->title(), "Stop Watch");
    EXPECT_EQ(static_cast<QPushButton*>(child(h, "asdgf"))->text(), "Ring Now");
    EXPECT_EQ(static_cast<QPushButton*>(child(h, "ChooseSound"))->text(), "Sound to play...");
    EXPECT_EQ(static_cast<QCheckBox*>(child(h, "AlarmOn"))->text(), "Alarm On");
    EXPECT_EQ(h.caption("SoundLbl"), app::DefaultSoundName);
    EXPECT_EQ(h.caption("Label1"), "Time (seconds):");
    EXPECT_EQ(h.caption("TimeLeftCounter"), "Time Left:");

    const auto foreground = [&](const char* name) {
        return child(h, name)->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(foreground("AlarmTime"), QColor(255, 0, 0));
    EXPECT_EQ(foreground("DifferenceLbl"), QColor(0, 0, 255));
    for (const char* large : {"TimeNow", "AlarmTime", "DifferenceLbl"}) {
        SCOPED_TRACE(large);
        EXPECT_EQ(child(h, large)->font().pixelSize(), 22); // 16.5 points at 96 per inch
    }
    EXPECT_FALSE(static_cast<QPushButton*>(child(h, "Command3"))->isEnabled());
    // Focus starts on Command1, as the focus test shows, yet it must not be the default button.
    EXPECT_FALSE(static_cast<QPushButton*>(child(h, "Command1"))->isDefault());
}

// ClockUpdater and FlashTimer start enabled and the other two start disabled. The AlarmTimer's
// interval moves from its designed 30 ms to 200 ms only at the first show.
TEST(MainFormDesign, TimersStartAsDesignedAndFirstShowSetsTheAlarmPace) {
    MainFormHarness h;
    h.build();
    EXPECT_TRUE(h.timerEnabled("ClockUpdater"));
    EXPECT_EQ(h.timerInterval("ClockUpdater"), 100);
    EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
    EXPECT_EQ(h.timerInterval("AlarmTimer"), 30);
    EXPECT_FALSE(h.timerEnabled("StopWatchTimer"));
    EXPECT_EQ(h.timerInterval("StopWatchTimer"), 100);
    EXPECT_TRUE(h.timerEnabled("FlashTimer"));
    EXPECT_EQ(h.timerInterval("FlashTimer"), 500);
    h.start();
    EXPECT_EQ(h.timerInterval("AlarmTimer"), 200);
}

// The placeholders of the design are replaced before the window first shows: the alarm check reads the
// alarm moment from its caption, and the window may be minimised before the display's first tick.
TEST(MainFormDesign, TheFirstShowAlreadyShowsTheClockAndTheLoadedAlarm) {
    MainFormHarness h;
    h.build();
    // Before the first show the labels still hold the design's placeholder text.
    EXPECT_EQ(h.caption("TimeNow"), "Label1");
    EXPECT_EQ(h.caption("AlarmTime"), "0");
    EXPECT_EQ(h.caption("DifferenceLbl"), "Label1");
    // The settings are written before start() so that the first show loads the alarm from them.
    h.writeSettings("[START-UP]\r\nHours=8\r\nMinutes=5\r\nDate=2026-03-04\r\n");
    h.start();
    // The harness clock starts at 2026-03-02 07:00:00. The alarm at 2026-03-04 08:05:00 is
    // therefore 2 days, 1 hour, 5 minutes and 0 seconds away. That difference is shown as the day
    // count, spaces, then unpadded hours, minutes and seconds.
    EXPECT_EQ(h.caption("TimeNow"), "2026-03-02 07:00:00");
    EXPECT_EQ(h.caption("AlarmTime"), "2026-03-04 08:05:00");
    EXPECT_EQ(h.caption("DifferenceLbl"), "2    1:5:0");
}

// Setting a long caption must widen AlarmTime while its left and top stay fixed.
TEST(MainFormDesign, SelfSizingLabelGrowsToTheRightAndIsClippedByItsFrame) {
    MainFormHarness h;
    h.build();
    QWidget* label = child(h, "AlarmTime");
    const QPoint topLeft = label->pos();
    const int before = label->width();
    h.window()
        .control<platform::Label>("AlarmTime")
        .setCaption("2026-03-02 07:30:00 and a good deal more text than fits");
    EXPECT_EQ(label->pos(), topLeft);
    EXPECT_GT(label->width(), before);
    // A right edge beyond the frame's width means part of the label lies outside the frame's area
    // and is not drawn.
    EXPECT_GT(label->geometry().right(), child(h, "Frame2")->width()); // the frame cuts it off
    EXPECT_EQ(label->parentWidget()->objectName(), "Frame2");
}

TEST(MainFormDesign, FocusStartsOnStopAndTabFollowsTheDesignedOrder) {
    MainFormHarness h;
    // start() rather than build(), because focus and activation need the shown window.
    h.start();
    QWidget* window = h.window().widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), child(h, "Command1"));

    // The last entry brings focus back to Command1, so the tab cycle is closed.
    const char* expected[] = {"ChooseSound", "StopTimeTxt", "Command2", "HoursTxt(0)",
                              "Calendar1",   "HoursTxt(1)", "NowBtn",   "AlarmOn",
                              "asdgf",       "Command4",    "Command1"};
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QWidget* target = child(h, name);
        // A descendant also counts, since a composite control such as the calendar may give focus
        // to an inner widget.
        EXPECT_TRUE(focused == target || target->isAncestorOf(focused))
            << focused->objectName().toStdString();
    }
}

// The names table names every control of the design once, in the design's order, and nothing else; a
// readable name is unique, never a design name, and plain enough for a shell script to pass unquoted.
TEST(MainFormDesign, EveryControlHasOneReadableName) {
    // This test needs no harness: it compares the static design with the static names table.
    std::vector<std::string> designed;
    for (const platform::ControlSpec& control : app::mainFormDesign().controls)
        designed.push_back(control.name);
    std::vector<std::string> named;
    std::set<std::string> seen;
    for (const app::ControlName& name : app::ControlNames) {
        named.push_back(name.design);
        const std::string readable = name.readable;
        SCOPED_TRACE(readable);
        EXPECT_TRUE(seen.insert(readable).second) << "given twice";
        EXPECT_EQ(std::count(designed.begin(), designed.end(), readable), 0) << "a design name";
        EXPECT_FALSE(readable.empty());
        // Only lowercase letters and hyphens are allowed.
        EXPECT_EQ(readable.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos);
        EXPECT_FALSE(std::string(name.what).empty());
    }
    // Comparing the whole sequences proves the same order and count: each design control is named
    // exactly once and no extra names appear.
    EXPECT_EQ(named, designed);
}
