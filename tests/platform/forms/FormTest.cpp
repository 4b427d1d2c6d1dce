/*
 * Drives a Form built from a small design table, with a VirtualScheduler standing in for real
 * time, and checks the events that its controls and timers raise. The tests cover text and
 * check-box change events, Resize and Unload, focus at first show, self-sizing labels, calendar
 * writes, and timer ticks. Each test makes its own scheduler and form, so no state carries from
 * one test to the next. Timers tick only inside scheduler.advance, so tick times are exact.
 * Controls are reached through form.control<Kind>(name), and a mismatch of name or kind ends the
 * process.
 */
#include "platform/forms/Form.h"
#include "VirtualScheduler.h"
#include "platform/forms/Button.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// The tab indices run Button 0, Field 1, Box 2, Calendar 3, which is not the list order, and the
// label has none; the first-show focus test depends on this ordering.
FormSpec smallForm() {
    FormSpec design;
    design.caption = "Test";
    design.clientWidth = 3000;
    design.clientHeight = 2000;
    ControlSpec field;
    field.name = "Field";
    field.kind = ControlKind::TextField;
    field.caption = "1";
    field.tabIndex = 1;
    ControlSpec box;
    box.name = "Box";
    box.kind = ControlKind::CheckBox;
    box.caption = "Box";
    box.tabIndex = 2;
    ControlSpec button;
    button.name = "Button";
    button.kind = ControlKind::Button;
    button.caption = "Go";
    button.tabIndex = 0;
    ControlSpec label;
    label.name = "Label";
    label.kind = ControlKind::Label;
    label.caption = "x";
    label.autoSize = true;
    ControlSpec calendar;
    calendar.name = "Calendar";
    calendar.kind = ControlKind::MonthCalendar;
    calendar.tabIndex = 3;
    design.controls = {field, box, button, label, calendar};
    return design;
}

} // namespace

TEST(Form, TextWritesRaiseChangeNestedAndSameTextRaisesNothing) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    TextField& field = form.control<TextField>("Field");
    std::vector<std::string> seen;
    // A handler that rewrites its own field, as validation does: "abc" becomes "0".
    field.onChange = [&] {
        seen.push_back(field.text());
        // Only "0" and "7" pass unchanged; any other text is rewritten, which re-enters this
        // handler from inside itself.
        if (field.text() != "0" && field.text() != "7")
            field.setText("0");
        seen.push_back("end " + field.text());
    };
    field.setText("abc");
    // Trace: setText("abc") raises onChange, which sees "abc" and writes "0". That raises a nested
    // onChange, which sees "0", keeps it and logs "end 0". The outer call then resumes with the
    // text now "0" and also logs "end 0".
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "0", "end 0", "end 0"}));
    seen.clear();
    // The text already reads "0", so this write changes nothing and raises no onChange.
    field.setText("0");
    EXPECT_TRUE(seen.empty());
    // The user's typing takes the same path.
    field.widget()->setText("7");
    // "7" is accepted, so there is no nested call this time.
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "end 7"}));
    EXPECT_EQ(field.widget()->text(), "7");
}

TEST(Form, CheckBoxClickComesOnEveryValueChangeAndOnlyThen) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    CheckBox& box = form.control<CheckBox>("Box");
    std::vector<int> clicks;
    box.onClick = [&] { clicks.push_back(box.value()); };
    box.setValue(1);
    box.setValue(1);
    box.setValue(2);
    box.setValue(0);
    // The second setValue(1) is not a change and raises no click, so three writes of new values
    // give three clicks.
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(box.widget()->checkState(), Qt::Unchecked);

    // The user's clicks toggle between off and on; a grayed box unchecks.
    clicks.clear();
    box.widget()->click();
    box.widget()->click();
    box.setValue(2);
    EXPECT_EQ(box.widget()->checkState(), Qt::PartiallyChecked);
    box.widget()->click();
    // Trace: a click from 0 gives 1, a click from 1 gives 0, setValue(2) gives 2, and a click on
    // the grayed box gives 0.
    EXPECT_EQ(clicks, (std::vector<int>{1, 0, 2, 0}));
}

TEST(Form, ResizeComesAtFirstShowAndAtEachStateChangeOnce) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    std::vector<WindowState> resizes;
    form.onResize = [&] { resizes.push_back(form.windowState()); };
    form.show();
    EXPECT_EQ(resizes, (std::vector<WindowState>{WindowState::Normal}));
    form.hide();
    form.show();
    EXPECT_EQ(resizes.size(), 1u) << "only the first show raises Resize";
    form.setWindowState(WindowState::Minimized);
    // The repeated Minimized is no change and raises no Resize.
    form.setWindowState(WindowState::Minimized);
    form.setWindowState(WindowState::Normal);
    EXPECT_EQ(resizes,
              (std::vector<WindowState>{WindowState::Normal, WindowState::Minimized, WindowState::Normal}));
}

TEST(Form, FirstShowFocusesTheLowestTabIndexThatTakesFocus) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    // Button has the lowest tab index but is disabled, so focus must fall to Field, which has
    // index 1.
    form.control<Button>("Button").setEnabled(false);
    form.show();
    form.widget()->activateWindow();
    // The focus widget is only meaningful once the window is active; the ASSERT stops the test if
    // activation never comes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));
    EXPECT_EQ(QApplication::focusWidget(), form.control<TextField>("Field").widget());
}

TEST(Form, CloseRaisesUnloadOnceEvenForAWindowNeverShown) {
    VirtualScheduler scheduler;
    int unloads = 0;
    {
        Form form(smallForm(), scheduler);
        form.onUnload = [&] { ++unloads; };
        form.close();
        // A second close must not raise Unload again.
        form.close();
        EXPECT_TRUE(form.closed());
    }
    // Checked after the scope, so destroying an already closed form also adds no Unload.
    EXPECT_EQ(unloads, 1);
}

TEST(Form, SelfSizingLabelFollowsItsCaption) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    // The design marks this label autoSize, so its widget width tracks the caption.
    Label& label = form.control<Label>("Label");
    label.setCaption("a much longer caption than before");
    const int wide = label.widget()->width();
    label.setCaption("x");
    EXPECT_LT(label.widget()->width(), wide);
}

TEST(Form, CalendarWritesKeepTheDayValidAndEndOnTheNamedDate) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    MonthCalendar& calendar = form.control<MonthCalendar>("Calendar");
    calendar.setValue(DateTime::fromFields(2027, 1, 31));
    // 31 January moved to February 2027 has no 31st, so the day falls back to 28.
    calendar.setMonth(2);
    EXPECT_EQ(calendar.value(), DateTime::fromFields(2027, 2, 28));
    calendar.setYear(2028);
    // setYear keeps 28 February; the 29th is then valid because 2028 is a leap year.
    calendar.setDay(29);
    EXPECT_EQ(calendar.value(), DateTime::fromFields(2028, 2, 29));
    calendar.setValue(DateTime::fromFields(2030, 3, 2, 7, 30, 0));
    EXPECT_EQ(calendar.value(), DateTime::fromFields(2030, 3, 2)) << "the day, at 00:00";
}

TEST(Timers, TicksComeInTimeOrderAndANewIntervalTakesEffectAtOnce) {
    VirtualScheduler scheduler;
    std::vector<std::string> log;
    Timer fast(scheduler, 100, true);
    Timer slow(scheduler, 250, true);
    Timer off(scheduler, 10, false);
    fast.onTimer = [&] { log.push_back("fast@" + std::to_string(scheduler.now())); };
    slow.onTimer = [&] { log.push_back("slow@" + std::to_string(scheduler.now())); };
    off.onTimer = [&] { log.push_back("off"); };
    scheduler.advance(300);
    // fast is due every 100 and slow at 250; off was built disabled and never ticks within the
    // 300.
    EXPECT_EQ(log, (std::vector<std::string>{"fast@100", "fast@200", "slow@250", "fast@300"}));
    log.clear();
    slow.setInterval(50); // counts from now, not from its last tick
    scheduler.advance(100);
    // slow counts from 300 and ticks at 350 and 400; fast keeps its own period and ticks at 400.
    EXPECT_EQ(log, (std::vector<std::string>{"slow@350", "fast@400", "slow@400"}));
    log.clear();
    fast.setEnabled(false);
    // An interval of 0 stops slow, just as disabling stops fast.
    slow.setInterval(0);
    scheduler.advance(1000);
    EXPECT_TRUE(log.empty());
}

TEST(Timers, AHandlerThatStopsOrRestartsItsOwnTimerHasTheLastWord) {
    VirtualScheduler scheduler;
    Timer timer(scheduler, 100, true);
    int ticks = 0;
    timer.onTimer = [&] {
        ++ticks;
        if (ticks == 2)
            timer.setInterval(1000);
        if (ticks == 3)
            timer.setEnabled(false);
    };
    scheduler.advance(5000);
    // Trace: ticks come at 100 and 200. The change at 200 moves the next tick to 1200, and the
    // third tick disables the timer, so nothing follows within 5000.
    EXPECT_EQ(ticks, 3);
    // nextTick is false once no timer has anything scheduled.
    EXPECT_FALSE(scheduler.nextTick());
}

TEST(Timers, ADormantTimerKeepsItsSettingsButSleepsUntilWoken) {
    VirtualScheduler scheduler;
    Timer timer(scheduler, 500, true);
    std::vector<int64_t> ticks;
    timer.onTimer = [&] { ticks.push_back(scheduler.now()); };
    timer.setDormant(true);
    scheduler.advance(2000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(timer.enabled());
    EXPECT_FALSE(scheduler.nextTick()) << "nothing is scheduled, so nothing wakes the program";
    // Time is now 2130 when the timer wakes, and its period counts from the wake: 2630, then 3130,
    // within the next 1000.
    scheduler.advance(130);
    timer.setDormant(false);
    timer.setDormant(false); // waking a waking timer does not restart its period
    scheduler.advance(1000);
    EXPECT_EQ(ticks, (std::vector<int64_t>{2630, 3130}));
    timer.setEnabled(false);
    // Going dormant and waking does not re-enable a disabled timer.
    timer.setDormant(true);
    timer.setDormant(false);
    scheduler.advance(1000);
    EXPECT_EQ(ticks.size(), 2u) << "a disabled timer stays silent when woken";
}

// Controls are found by name and kind in one table: a name the design holds as another kind is as much a
// fault in the design table as a name it does not hold, and so is a name given twice.
TEST(FormDeathTest, AControlIsFoundOnlyByItsNameAndKind) {
    VirtualScheduler scheduler;
    Form form(smallForm(), scheduler);
    EXPECT_EQ(form.control<Button>("Button").widget()->text(), "Go");
    EXPECT_EQ(form.control<CheckBox>("Box").widget()->text(), "Box");
    // Button exists but as a Button, so asking for it as a Label fails the same way a missing name
    // does.
    EXPECT_DEATH(form.control<Label>("Button"), "no control named Button of that kind");
    EXPECT_DEATH(form.control<Timer>("Missing"), "no control named Missing of that kind");

    FormSpec twice = smallForm();
    ControlSpec second = twice.controls.front();
    second.kind = ControlKind::Label;
    twice.controls.push_back(second);
    // The copy has the same name as Field but a different kind; the clash is on the name alone.
    EXPECT_DEATH(Form(twice, scheduler), "two controls named Field");
}
