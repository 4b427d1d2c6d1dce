/*
 * Tests how the main form uses the notification area, driven through a test harness with a fake
 * clock, a fake sound and a fake notification area. Minimising should hide the window behind
 * exactly one icon, stop the clock display and slow the alarm check from 200 ms to 20000 ms. A
 * left press on the icon, or a ring, should undo all of that. Each check reads a TrayView snapshot
 * through view() and compares it with one of three expected states. Most tests run once for each
 * of the two minimiseWays: the window manager's own state change, reported through the event loop,
 * and a direct write from a handler.
 */
#include "MainFormHarness.h"

#include "desktop/SystemTray.h"
#include "platform/runtime/DateTime.h"
#include "platform/services/NotificationArea.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using platform::DateTime;
using platform::Form;
using platform::TrayMessage;
using platform::WindowState;
using testing_support::MainFormHarness;

namespace {

// The name the fake sound records after "play " when the form plays its default sound.
const std::string chord = app::DefaultSoundName;

// Everything the tray state table names, plus the taskbar flag of the fallback without a tray.
struct TrayView {
    // Read from the form's own window state, not from the native window.
    WindowState windowState = WindowState::Normal;
    bool visible = true;
    bool icon = false;
    bool clockRuns = true;
    // The AlarmTimer interval in milliseconds: 200 on the desktop and 20000 while the window is in
    // the tray.
    int alarmInterval = 200;
    // Only the fallback without a notification area turns this on.
    bool inTaskbar = false;

    // The defaulted comparison covers all six fields, so one EXPECT_EQ checks the whole row of the
    // table.
    bool operator==(const TrayView&) const = default;
};

// Google Test finds this overload by name, so a failed comparison prints the fields in words
// rather than as raw bytes.
void PrintTo(const TrayView& v, std::ostream* os) {
    *os << "{state " << (v.windowState == WindowState::Minimized ? "minimised" : "normal")
        << (v.visible ? ", visible" : ", hidden") << (v.icon ? ", icon" : ", no icon")
        << (v.clockRuns ? ", clock runs" : ", clock stopped") << ", alarm check every " << v.alarmInterval
        << " ms" << (v.inTaskbar ? ", in taskbar" : ", not in taskbar") << "}";
}

// Shown, no icon, clock running, alarm check every 200 ms.
const TrayView onDesktop{WindowState::Normal, true, false, true, 200, false};
// Hidden behind the icon, clock stopped, alarm check every 20 s.
const TrayView inTray{WindowState::Minimized, false, true, false, 20000, false};
// No notification area to use: minimised but still visible, with a taskbar entry and the tray's
// slow pace.
const TrayView minimisedInTaskbar{WindowState::Minimized, true, false, false, 20000, true};

// Every field is read after the event has been fully handled, so a snapshot taken inside a handler
// shows that moment's state.
TrayView view(MainFormHarness& h) {
    return {h.window().windowState(),       h.window().visible(),          h.notificationArea.shown(),
            h.timerEnabled("ClockUpdater"), h.timerInterval("AlarmTimer"), h.window().showInTaskbar()};
}

// Runs the event loop once over what the window system has reported, and what that report set off.
void letTheWindowSystemReport() {
    // processEvents handles the state change the window system reported. sendPostedEvents then
    // delivers any events those handlers posted in turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// The window manager changes the window's state (its minimise button, or a click on its taskbar entry).
// On the offscreen platform a state set on the native window is reported back through the event loop,
// exactly as a window manager's change arrives; the loop runs until the report has been handled.
void windowManagerSets(MainFormHarness& h, Qt::WindowStates state) {
    // The native window exists only once the widget has been shown, so this needs a started
    // harness.
    QWindow* window = h.window().widget()->windowHandle();
    // In a void helper, a failed ASSERT returns only from the helper. The calling test goes on and
    // fails at its own checks.
    ASSERT_NE(window, nullptr);
    window->setWindowStates(state);
    letTheWindowSystemReport();
}

// Counts the Resize events of the main window while keeping its handler.
void countResizes(MainFormHarness& h, int& count) {
    // The old handler is copied into the lambda, so the form still runs its Resize logic. count is
    // captured by reference and must outlive the harness's use of the handler.
    std::function<void()> original = h.window().onResize;
    h.window().onResize = [&count, original] {
        ++count;
        original();
    };
}

// A ring brings the window back through its blinking; once it shows, the user presses Stop.
void stopWhenShown(MainFormHarness& h) {
    // At most ten steps of 100 ms, one second of fake time in all, for the blinking to make the
    // window visible.
    for (int i = 0; i < 10 && !h.window().visible(); ++i)
        h.time.advance(100);
    ASSERT_TRUE(h.window().visible());
    // Command1 is the Stop button, the only thing that ends a ring.
    h.click("Command1");
}

// Counts how often the program hid a widget. (Minimising sends a spontaneous hide event too; that one
// is the window system's and does not count.)
class HideCounter final : public QObject {
  public:
    // The filter stays installed for the widget's lifetime. Tests create it on the stack after
    // start(), so the hides made while starting up are not counted.
    explicit HideCounter(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Hides the program makes are not spontaneous. This keeps the one that comes with a
        // window-manager minimise out of the count.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            ++hides;
        // Returning false lets every event through, so the widget behaves as it would without the
        // counter.
        return false;
    }
};

struct Way {
    const char* name;
    std::function<void(MainFormHarness&)> act;
};

// The two routes must end in the same state. The tests loop over both instead of repeating their
// code.
const std::vector<Way> minimiseWays = {
    {"by the window manager", [](MainFormHarness& h) { windowManagerSets(h, Qt::WindowMinimized); }},
    {"by a handler's write", [](MainFormHarness& h) { h.window().setWindowState(WindowState::Minimized); }},
};

} // namespace

TEST(TrayIcon, FirstShowAddsNoIconAndSetsTheDesktopPace) {
    MainFormHarness h;
    // build() creates the form without showing it, so the interval stored in the design can be
    // seen before start().
    h.build();
    ASSERT_EQ(h.timerInterval("AlarmTimer"), 30) << "the design's interval before the first show";
    // The first show must switch the check to the desktop pace of 200 ms and must not add an icon.
    h.start();
    EXPECT_EQ(view(h), onDesktop);
    EXPECT_EQ(h.notificationArea.adds, 0);
    // The tray's hidden window is created only by the first minimise that adds an icon.
    EXPECT_FALSE(h.form().systemTray().loaded()) << "the hidden window comes with the first icon";
}

TEST(TrayIcon, MinimisingHidesTheWindowBehindOneIconAndSlowsTheChecks) {
    for (const Way& way : minimiseWays) {
        // Two ways times two arming states gives four cases, each with a fresh harness.
        for (int armed : {0, 1}) {
            SCOPED_TRACE(std::string(way.name) + (armed ? ", armed" : ", not armed"));
            MainFormHarness h;
            h.start();
            h.setAlarm(DateTime::fromFields(2026, 3, 2, 9, 0));
            h.setAlarmOn(armed);
            // One clock tick, so the caption holds a time before the window goes.
            h.time.advance(100);
            const std::string shownTime = h.caption("TimeNow");
            way.act(h);
            EXPECT_EQ(view(h), inTray);
            EXPECT_EQ(h.notificationArea.adds, 1);
            EXPECT_EQ(h.notificationArea.tip, "Zorvo's Alarm");
            EXPECT_EQ(h.timerEnabled("AlarmTimer"), armed == 1) << "minimising leaves the arming alone";
            // 5000 ms is a quarter of the tray pace, so no slowed alarm check falls inside it.
            h.time.advance(5000);
            EXPECT_EQ(h.caption("TimeNow"), shownTime) << "the clock display stops while minimised";
            EXPECT_EQ(view(h), inTray);
        }
    }
}

TEST(TrayIcon, LeftPressOnTheIconRestoresTheWindowAndTheClockCatchesUp) {
    for (const Way& way : minimiseWays) {
        SCOPED_TRACE(way.name);
        MainFormHarness h;
        h.start();
        way.act(h);
        // The clock display falls 7.3 s behind while stopped, so catching up is visible after the
        // restore.
        h.time.advance(7300);
        // The icon is gone by the time the window is made visible: the Resize inside the state write
        // removed it and reset the timers.
        std::vector<TrayView> atResize;
        const std::function<void()> resize = h.window().onResize;
        // Chained after the form's own handler, so the snapshot shows the state the handler left
        // behind.
        h.window().onResize = [&] {
            resize();
            atResize.push_back(view(h));
        };
        h.notificationArea.send(TrayMessage::LeftPress);
        ASSERT_EQ(atResize.size(), 1u);
        // At the Resize the state is already Normal, the icon is removed and the timers are reset,
        // but the window is not yet visible.
        EXPECT_EQ(atResize[0], (TrayView{WindowState::Normal, false, false, true, 200, false}));
        EXPECT_EQ(view(h), onDesktop);
        EXPECT_EQ(h.notificationArea.adds, 1);
        h.time.advance(100);
        // One tick after the restore, the caption shows the current time again instead of the
        // stale one.
        EXPECT_EQ(h.caption("TimeNow"), platform::dateTimeText(h.time.clock.now()));
    }
}

TEST(TrayIcon, EveryOtherMouseMessageOfTheIconDoesNothing) {
    // Values outside the named messages, and zero, must be ignored just like the unhandled named
    // ones.
    const std::vector<TrayMessage> messages = {TrayMessage::PointerMoved,
                                               TrayMessage::LeftRelease,
                                               TrayMessage::LeftDoubleClick,
                                               TrayMessage::RightPress,
                                               TrayMessage::MiddlePress,
                                               TrayMessage(517),
                                               TrayMessage(518),
                                               TrayMessage(520),
                                               TrayMessage(521),
                                               TrayMessage(0)};
    for (TrayMessage message : messages) {
        SCOPED_TRACE(static_cast<int>(message));
        MainFormHarness h;
        h.start();
        h.window().setWindowState(WindowState::Minimized);
        int resizes = 0;
        countResizes(h, resizes);
        // Each message is sent twice, so a repeat is ignored as well.
        h.notificationArea.send(message);
        h.notificationArea.send(message);
        EXPECT_EQ(view(h), inTray);
        // No Resize at all shows that no state write happened.
        EXPECT_EQ(resizes, 0);
        EXPECT_EQ(h.notificationArea.adds, 1);
    }
}

TEST(TrayIcon, DoubleClickRestoresOnItsFirstPressAndTheRestDoesNothing) {
    MainFormHarness h;
    h.start();
    windowManagerSets(h, Qt::WindowMinimized);
    int resizes = 0;
    countResizes(h, resizes);
    // The first press of a double-click restores the window. The release, the double-click and the
    // moves that follow must be no-ops.
    h.notificationArea.send(TrayMessage::LeftPress);
    EXPECT_EQ(view(h), onDesktop);
    for (TrayMessage message : {TrayMessage::LeftRelease, TrayMessage::LeftDoubleClick,
                                TrayMessage::LeftRelease, TrayMessage::PointerMoved}) {
        h.notificationArea.send(message);
        EXPECT_EQ(view(h), onDesktop) << static_cast<int>(message);
    }
    // Exactly one Resize: only the first press changed the window's state.
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(h.notificationArea.adds, 1);
}

TEST(TrayIcon, ManyRoundTripsAddOneIconEachAndNeverLeaveOneOnTheDesktop) {
    const std::vector<Way> restoreWays = {
        {"left press", [](MainFormHarness& h) { h.notificationArea.send(TrayMessage::LeftPress); }},
        {"ring", [](MainFormHarness& h) { h.form().ring(); }},
    };
    MainFormHarness h;
    h.start();
    for (int i = 0; i < 12; ++i) {
        // i % 2 alternates the minimise way, and (i / 2) % 2 switches the restore way every two
        // rounds. All four pairings occur three times in the twelve rounds.
        const Way& minimise = minimiseWays[i % minimiseWays.size()];
        const Way& restore = restoreWays[(i / 2) % restoreWays.size()];
        SCOPED_TRACE(std::to_string(i) + ": minimised " + minimise.name + ", restored by " + restore.name);
        minimise.act(h);
        EXPECT_EQ(view(h), inTray);
        EXPECT_EQ(h.notificationArea.adds, i + 1);
        h.time.advance(250);
        restore.act(h);
        EXPECT_FALSE(h.notificationArea.shown());
        EXPECT_EQ(h.window().windowState(), WindowState::Normal);
        // A ring leaves the window blinking and ringing, so it must be stopped before the desktop
        // view is checked.
        if (h.form().ringing())
            stopWhenShown(h);
        // The window system's late reports of the states set here change nothing.
        letTheWindowSystemReport();
        // 600 ms is enough for the restarted clock and the blinking to settle.
        h.time.advance(600);
        EXPECT_EQ(view(h), onDesktop);
    }
    // Twelve minimises, twelve adds: no round reused or leaked an icon.
    EXPECT_EQ(h.notificationArea.adds, 12);
}

TEST(TrayIcon, ASecondMinimisedResizeKeepsTheOneIcon) {
    MainFormHarness h;
    h.start();
    h.window().setWindowState(WindowState::Minimized);
    // Calls the handler directly, as if a second minimised Resize had come in. It must not add a
    // second icon.
    h.window().onResize();
    EXPECT_EQ(view(h), inTray);
    EXPECT_EQ(h.notificationArea.adds, 1);
    h.notificationArea.send(TrayMessage::LeftPress);
    EXPECT_EQ(view(h), onDesktop);
}

TEST(TrayIcon, ARingWhileMinimisedBringsTheWindowBackAndRemovesTheIcon) {
    struct Source {
        const char* name;
        std::function<void(MainFormHarness&)> arm;
    };
    const std::vector<Source> sources = {
        {"alarm check",
         [](MainFormHarness& h) {
             h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
             h.setAlarmOn(1);
         }},
        {"countdown",
         [](MainFormHarness& h) {
             // A countdown value entered in StopTimeTxt, then started with Command2.
             h.setText("StopTimeTxt", "1805");
             h.click("Command2");
         }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        MainFormHarness h;
        h.start();
        source.arm(h);
        h.time.advance(100); // the clock display writes the alarm moment before the window goes
        windowManagerSets(h, Qt::WindowMinimized);
        ASSERT_EQ(view(h), inTray);
        // The alarm check now runs every 20 s from the moment of minimising and rings at 07:30:20.1; the
        // countdown keeps its 100 ms pace and ends at 07:30:05.
        h.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 29, 59));
        EXPECT_EQ(view(h), inTray);
        EXPECT_TRUE(h.sound.calls.empty());
        // Past both ring moments. Exactly one play shows that the sound started once.
        h.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 30, 30));
        ASSERT_EQ(h.sound.calls, (std::vector<std::string>{"play " + chord}));
        EXPECT_TRUE(h.form().ringing());
        EXPECT_EQ(h.window().windowState(), WindowState::Normal);
        EXPECT_FALSE(h.notificationArea.shown());
        EXPECT_TRUE(h.timerEnabled("ClockUpdater"));
        // The ring restored the desktop pace, while the check itself is switched off.
        EXPECT_EQ(h.timerInterval("AlarmTimer"), 200);
        EXPECT_FALSE(h.timerEnabled("AlarmTimer"));
        stopWhenShown(h);
        h.time.advance(500);
        EXPECT_EQ(view(h), onDesktop);
        // The ring removed the icon without a new add. The one add is the minimise's.
        EXPECT_EQ(h.notificationArea.adds, 1);
    }
}

// The check slows to every 20 s while minimised, yet the alarm still rings in its own first second, as in
// a shown window, and not at whichever 20-second tick comes next.
TEST(TrayIcon, AMinimisedClockRingsInTheAlarmsFirstSecond) {
    MainFormHarness h;
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    h.time.advance(100); // the clock display writes the alarm moment that the check will use
    h.window().setWindowState(WindowState::Minimized);
    // The alarm moment in wall-clock milliseconds, the same unit the fake clock reports.
    const int64_t alarmMs = DateTime::fromFields(2026, 3, 2, 7, 30).epochSeconds() * 1000;
    // Steps of 100 ms until the first sound, giving up one minute past the alarm.
    while (h.sound.calls.empty() && h.time.clock.wallMilliseconds() < alarmMs + 60000)
        h.time.advance(100);
    EXPECT_EQ(h.timerInterval("AlarmTimer"), 200) << "the ring brought the window back";
    // The ring must fall between 1000 and 2000 ms after the alarm moment, far sooner than the next
    // 20 s tick.
    EXPECT_GE(h.time.clock.wallMilliseconds() - alarmMs, 1000);
    EXPECT_LT(h.time.clock.wallMilliseconds() - alarmMs, 2000);
}

TEST(TrayIcon, MinimisingWhileRingingAddsTheIconAndALeftPressBringsTheWindowBack) {
    MainFormHarness h;
    h.start();
    // The click on asdgf sets off the ringing, as the ringing() check below confirms.
    h.click("asdgf");
    windowManagerSets(h, Qt::WindowMinimized);
    EXPECT_TRUE(h.notificationArea.shown());
    EXPECT_EQ(h.window().windowState(), WindowState::Minimized);
    // Even while ringing, minimising stops the clock display.
    EXPECT_FALSE(h.timerEnabled("ClockUpdater"));
    h.time.advance(3000);
    EXPECT_TRUE(h.form().ringing());
    EXPECT_EQ(h.sound.playing, chord);
    EXPECT_TRUE(h.notificationArea.shown()) << "the blinking leaves the icon alone";

    h.notificationArea.send(TrayMessage::LeftPress);
    EXPECT_EQ(h.window().windowState(), WindowState::Normal);
    EXPECT_TRUE(h.window().visible());
    EXPECT_FALSE(h.notificationArea.shown());
    // Restoring the window does not stop the sound.
    EXPECT_TRUE(h.form().ringing()) << "only Stop ends the ringing";
    h.click("Command1");
    EXPECT_EQ(view(h), onDesktop);
    EXPECT_EQ(h.notificationArea.adds, 1);
}

TEST(TrayIcon, ClosingLeavesNoIconBehind) {
    // Four states before closing: in the tray, in the tray while ringing, restored by a ring, and
    // back in the tray after a ring.
    const std::vector<Way> beforeClose = {
        {"while minimised", [](MainFormHarness& h) { h.window().setWindowState(WindowState::Minimized); }},
        {"while minimised and ringing",
         [](MainFormHarness& h) {
             h.click("asdgf");
             windowManagerSets(h, Qt::WindowMinimized);
         }},
        {"after a ring brought the window back",
         [](MainFormHarness& h) {
             h.window().setWindowState(WindowState::Minimized);
             h.form().ring();
         }},
        {"minimised again after a ring",
         [](MainFormHarness& h) {
             h.window().setWindowState(WindowState::Minimized);
             h.form().ring();
             h.time.advance(500);
             windowManagerSets(h, Qt::WindowMinimized);
         }},
    };
    for (const Way& way : beforeClose) {
        SCOPED_TRACE(way.name);
        MainFormHarness h;
        h.start();
        way.act(h);
        h.form().close();
        EXPECT_TRUE(h.closed);
        EXPECT_FALSE(h.notificationArea.shown());
        EXPECT_FALSE(h.form().systemTray().loaded());
        // Closing also stops any sound that was playing.
        EXPECT_FALSE(h.sound.playing);
        // With the hidden window unloaded no message of the icon reaches the program any more.
        h.notificationArea.send(TrayMessage::LeftPress);
        EXPECT_FALSE(h.window().visible());
        EXPECT_FALSE(h.notificationArea.shown());
    }
}

TEST(TrayIcon, WithoutANotificationAreaTheWindowMinimisesToTheTaskbar) {
    struct Desktop {
        const char* name;
        bool present;
        bool refuses;
    };
    // Both a missing area and one that refuses the icon must lead to the taskbar fallback.
    for (const Desktop desktop : {Desktop{"no notification area", false, false},
                                  Desktop{"a notification area that refuses the icon", true, true}}) {
        for (const Way& way : minimiseWays) {
            SCOPED_TRACE(std::string(desktop.name) + ", " + way.name);
            MainFormHarness h;
            h.notificationArea.present = desktop.present;
            h.notificationArea.refuses = desktop.refuses;
            h.start();
            h.setAlarm(DateTime::fromFields(2026, 3, 2, 9, 0));
            // Armed, so the check can be shown to keep running at the slow pace while in the
            // taskbar.
            h.setAlarmOn(1);
            HideCounter hidden(h.window().widget());
            // Three rounds, to show that a failed or absent icon leaves nothing behind for the
            // next minimise.
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(round);
                way.act(h);
                EXPECT_EQ(view(h), minimisedInTaskbar);
                // The widget itself is minimised, not just marked so in the form's state.
                EXPECT_TRUE(h.window().widget()->isMinimized());
                EXPECT_TRUE(h.timerEnabled("AlarmTimer"));
                // The snapshot must not drift while the window waits in the taskbar.
                h.time.advance(1000);
                EXPECT_EQ(view(h), minimisedInTaskbar);
                // Restored the usual way, from the taskbar entry.
                windowManagerSets(h, Qt::WindowNoState);
                EXPECT_EQ(view(h), onDesktop);
                EXPECT_FALSE(h.window().widget()->isMinimized());
            }
            // Not one program-made hide across every round.
            EXPECT_EQ(hidden.hides, 0) << "the window never leaves the desktop";
            EXPECT_EQ(h.notificationArea.adds, 0);
            EXPECT_FALSE(h.notificationArea.shown());
        }
    }
}

TEST(TrayIcon, WithoutANotificationAreaARingStillRestoresTheMinimisedWindow) {
    MainFormHarness h;
    h.notificationArea.present = false;
    h.start();
    windowManagerSets(h, Qt::WindowMinimized);
    ASSERT_EQ(view(h), minimisedInTaskbar);
    // The click on asdgf rings while the window is in the taskbar. The ring must restore it and
    // clear the taskbar flag.
    h.click("asdgf");
    EXPECT_EQ(h.window().windowState(), WindowState::Normal);
    EXPECT_FALSE(h.window().showInTaskbar());
    stopWhenShown(h);
    h.time.advance(500);
    EXPECT_EQ(view(h), onDesktop);
    h.form().close();
    EXPECT_FALSE(h.notificationArea.shown());
}

TEST(TrayIcon, ANotificationAreaThatAppearsLaterIsUsedAtTheNextMinimise) {
    MainFormHarness h;
    h.notificationArea.present = false;
    h.start();
    windowManagerSets(h, Qt::WindowMinimized);
    EXPECT_EQ(view(h), minimisedInTaskbar);
    windowManagerSets(h, Qt::WindowNoState);
    // The area appears while the window is on the desktop. The next minimise must try it again and
    // use it.
    h.notificationArea.present = true;
    windowManagerSets(h, Qt::WindowMinimized);
    EXPECT_EQ(view(h), inTray);
    h.notificationArea.send(TrayMessage::LeftPress);
    EXPECT_EQ(view(h), onDesktop);
}

TEST(TrayIcon, ANotificationAreaGoneWhileMinimisedLeavesAnOrdinaryMinimisedWindow) {
    MainFormHarness h;
    h.start();
    h.setAlarm(DateTime::fromFields(2026, 3, 2, 7, 30));
    h.setAlarmOn(1);
    h.time.advance(100);
    windowManagerSets(h, Qt::WindowMinimized);
    ASSERT_EQ(view(h), inTray);
    // The notification area vanishes while the icon is shown. The report must move the window into
    // the taskbar fallback instead of leaving it hidden.
    h.notificationArea.goAway();
    letTheWindowSystemReport();
    EXPECT_EQ(view(h), minimisedInTaskbar);
    EXPECT_TRUE(h.window().widget()->isMinimized()) << "shown minimised, not on the desktop";
    // Reached from the taskbar entry, and minimised again to the taskbar while no notification area is back.
    windowManagerSets(h, Qt::WindowNoState);
    EXPECT_EQ(view(h), onDesktop);
    windowManagerSets(h, Qt::WindowMinimized);
    EXPECT_EQ(view(h), minimisedInTaskbar);
    // The alarm still rings from there at its twenty-second tick and brings the window back.
    h.time.advanceTo(DateTime::fromFields(2026, 3, 2, 7, 30, 30));
    ASSERT_EQ(h.sound.calls, (std::vector<std::string>{"play " + chord}));
    EXPECT_EQ(h.window().windowState(), WindowState::Normal);
    stopWhenShown(h);
    h.time.advance(500);
    EXPECT_EQ(view(h), onDesktop);
    // Only the first minimise added an icon. The later minimise went to the taskbar.
    EXPECT_EQ(h.notificationArea.adds, 1);
}
