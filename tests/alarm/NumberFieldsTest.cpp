/*
 * Tests the hour, minute and countdown-seconds fields, which validate every write at once. This
 * holds for writes from handlers via setText, typing, pasting and the spin arrows alike. Text out
 * of range or not a proper number is replaced by a fallback. For the hour and minute the fallback
 * is the present hour or minute read from the harness clock. For the countdown it is 30. Text with
 * no leading number reads 0. The view's QLineEdit always shows the validated model text, and a
 * seeded fuzz run checks that no text the strict number parser rejects can remain.
 */
#include "MainFormHarness.h"

#include "alarm/ValidNumber.h"
#include "platform/forms/Button.h"
#include "platform/forms/SpinControl.h"
#include "platform/forms/TextField.h"
#include "platform/runtime/Numbers.h"
#include <QPushButton>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <random>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

// The present moment 14:05: hour fallback 14, minute fallback 5.
const DateTime fourteenOhFive = DateTime::fromFields(2026, 3, 2, 14, 5, 0);

// One validation case: the field, the text written into it, and the text it must hold afterwards.
struct FieldCase {
    const char* field;
    const char* before;
    const char* after;
};

// Some worked cases. "24" is beyond hour 23, so the hour at 14:05 (14) replaces it. "12x" keeps
// its leading 12. "&HA" reads as 10. " 2 2" becomes 22. A countdown above 100000, or any negative
// countdown, becomes 30.
const FieldCase fieldCases[] = {
    {"HoursTxt(0)", "", "0"},
    {"HoursTxt(0)", "23", "23"},
    {"HoursTxt(0)", "24", "14"},
    {"HoursTxt(0)", "07", "7"},
    {"HoursTxt(0)", "-1", "14"},
    {"HoursTxt(0)", "ab", "0"},
    {"HoursTxt(0)", "7.5", "14"},
    {"HoursTxt(0)", "1e3", "14"},
    {"HoursTxt(0)", "12x", "12"},
    {"HoursTxt(0)", "&H1F", "14"},
    {"HoursTxt(0)", "&HA", "10"},
    {"HoursTxt(0)", " 2 2", "22"},
    {"HoursTxt(1)", "60", "5"},
    {"HoursTxt(1)", ".5", "5"},
    {"HoursTxt(1)", "75", "5"},
    {"HoursTxt(1)", "59", "59"},
    {"HoursTxt(1)", "0", "0"},
    {"StopTimeTxt", "", "0"},
    {"StopTimeTxt", "abc", "0"},
    {"StopTimeTxt", "2.5", "2.5"},
    {"StopTimeTxt", "12.", "12"},
    {"StopTimeTxt", "12x", "12"},
    {"StopTimeTxt", "1e3", "1000"},
    {"StopTimeTxt", "-1", "30"},
    {"StopTimeTxt", "100000", "100000"},
    {"StopTimeTxt", "100001", "30"},
    {"StopTimeTxt", "12345.678", "12345.68"},
    {"StopTimeTxt", "1e39", "30"},
    {"StopTimeTxt", "1e400", "30"},
    {"StopTimeTxt", "-0.1", "30"},
    {"StopTimeTxt", "12.3", "12.3"},
    {"StopTimeTxt", "0.1", "0.1"},
};

// Returns the Qt line edit behind the named TextField, so tests can compare what the view shows
// with the model's text.
QLineEdit* edit(MainFormHarness& h, const char* field) {
    return h.window().control<platform::TextField>(field).widget();
}

} // namespace

TEST(NumberFields, EveryWriteIsValidatedAtOnce) {
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(std::string(c.field) + " <- \"" + c.before + "\"");
        // A fresh harness for each case, so no earlier write or fallback carries over.
        MainFormHarness h(fourteenOhFive);
        h.build();
        // Start from a text different from both, so the write is a change.
        h.setText(c.field, "1");
        h.setText(c.field, c.before);
        EXPECT_EQ(h.text(c.field), c.after);
        EXPECT_EQ(edit(h, c.field)->text().toStdString(), c.after) << "the view shows the model";
    }
}

// The fallback is read from the clock each time a validation runs, not once at start. After the
// clock moves 3 hours, from 14:05 to 17:05, the same "99" falls back to 17.
TEST(NumberFields, FallbackTakesTheClockAtEachValidation) {
    MainFormHarness h(fourteenOhFive);
    h.build();
    h.setText("HoursTxt(0)", "99");
    EXPECT_EQ(h.text("HoursTxt(0)"), "14");
    h.time.clock.advance(3 * 3600 * 1000);
    h.setText("HoursTxt(0)", "99");
    EXPECT_EQ(h.text("HoursTxt(0)"), "17");
}

TEST(NumberFields, ValidNumberKeepsDoublePrecisionForTheBoundsAndSingleForTheResult) {
    // As a float, 100000.0000001 would round to 100000 and pass, but the bound check sees the
    // double value, which exceeds 100000, so the fallback 30 is returned.
    EXPECT_FLOAT_EQ(app::validNumber("100000.0000001", 30, 0, 100000, false), 30);
    EXPECT_FLOAT_EQ(app::validNumber("23.0000000001", 7, 0, 23, true), 7);
    // The result is single precision: exactly 0.1f.
    EXPECT_EQ(app::validNumber("0.1", 30, 0, 100000, false), 0.1f);
    EXPECT_EQ(platform::singleText(app::validNumber("12345.678", 30, 0, 100000, false)), "12345.68");
}

TEST(NumberFields, TypingIsValidatedKeystrokeByKeystroke) {
    MainFormHarness h(fourteenOhFive);
    h.start();
    QLineEdit* hour = edit(h, "HoursTxt(0)");
    hour->setFocus();
    hour->selectAll();
    QTest::keyClicks(hour, "2");
    EXPECT_EQ(h.text("HoursTxt(0)"), "2");
    // The field briefly holds "24", which is rejected and replaced.
    QTest::keyClicks(hour, "4"); // 24 is no hour: the present hour replaces it
    EXPECT_EQ(h.text("HoursTxt(0)"), "14");
    hour->selectAll();
    QTest::keyClick(hour, Qt::Key_Backspace); // an emptied field reads 0
    EXPECT_EQ(h.text("HoursTxt(0)"), "0");

    QLineEdit* seconds = edit(h, "StopTimeTxt");
    seconds->setFocus();
    seconds->selectAll();
    QTest::keyClicks(seconds, "12.");
    EXPECT_EQ(h.text("StopTimeTxt"), "12") << "a point typed last disappears";
    // Moving the cursor to sit between the 1 and the 2 before typing the point.
    seconds->setCursorPosition(1);
    QTest::keyClicks(seconds, ".");
    EXPECT_EQ(h.text("StopTimeTxt"), "1.2") << "a point typed between digits stays";
}

// Typed input is cut at two characters, and a paste that would exceed two is refused entirely.
// Handler writes are not limited. "1e3" is 1000, beyond 59, so it falls back to minute 5.
TEST(NumberFields, HourAndMinuteTakeAtMostTwoTypedCharacters) {
    MainFormHarness h(fourteenOhFive);
    h.start();
    QLineEdit* minute = edit(h, "HoursTxt(1)");
    minute->setFocus();
    minute->selectAll();
    QTest::keyClicks(minute, "123");
    EXPECT_EQ(h.text("HoursTxt(1)"), "12");
    minute->selectAll();
    minute->insert("345"); // a paste that would be too long is refused whole
    EXPECT_EQ(h.text("HoursTxt(1)"), "12");
    // A handler's write is not limited: it is validated instead.
    h.setText("HoursTxt(1)", "1e3");
    EXPECT_EQ(h.text("HoursTxt(1)"), "5");
}

TEST(NumberFields, ClickAndFocusSelectTheWholeHourAndMinute) {
    MainFormHarness h(fourteenOhFive);
    h.start();
    QWidget* window = h.window().widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    for (const char* field : {"HoursTxt(0)", "HoursTxt(1)"}) {
        SCOPED_TRACE(field);
        h.setText(field, "17");
        QLineEdit* line = edit(h, field);
        // The click lands near the right edge, where a plain click would only place the cursor;
        // the full selection proves the field selects everything itself.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 3, line->height() / 2));
        EXPECT_EQ(line->selectedText(), "17");
        line->deselect();
        h.window().control<platform::Button>("NowBtn").widget()->setFocus();
        // Focus is first moved away so that setFocus is a real focus change.
        line->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(line->selectedText(), "17");
    }
    QLineEdit* seconds = edit(h, "StopTimeTxt");
    QTest::mouseClick(seconds, Qt::LeftButton, {}, QPoint(seconds->width() - 3, seconds->height() / 2));
    EXPECT_TRUE(seconds->selectedText().isEmpty()) << "the countdown field keeps the insertion point";
}

TEST(NumberFields, SpinArrowsStepTheFieldWithinItsBounds) {
    struct SpinCase {
        const char* spin;
        const char* field;
        const char* start;
        const char* arrow;
        const char* after;
    };
    // Each case clamps at the bounds: the hour stays 23 on up and 0 on down, and the minute stays
    // 59 on up.
    const SpinCase cases[] = {
        {"UpDown1(0)", "HoursTxt(0)", "5", "up", "6"},   {"UpDown1(0)", "HoursTxt(0)", "5", "down", "4"},
        {"UpDown1(0)", "HoursTxt(0)", "23", "up", "23"}, {"UpDown1(0)", "HoursTxt(0)", "0", "down", "0"},
        {"UpDown1(1)", "HoursTxt(1)", "59", "up", "59"}, {"UpDown1(1)", "HoursTxt(1)", "9", "up", "10"},
        {"UpDown1(1)", "HoursTxt(1)", "0", "down", "0"},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(std::string(c.spin) + " " + c.start + " " + c.arrow);
        MainFormHarness h(fourteenOhFive);
        h.start();
        h.setText(c.field, c.start);
        int changes = 0;
        // The handler is installed after the starting write so that only the arrow's write is
        // counted.
        h.window().control<platform::TextField>(c.field).onChange = [&] { ++changes; };
        auto* arrow =
            h.window().control<platform::SpinControl>(c.spin).widget()->findChild<QToolButton*>(c.arrow);
        ASSERT_NE(arrow, nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton);
        EXPECT_EQ(h.text(c.field), c.after);
        // A clamped click leaves the text unchanged and so raises no Change.
        EXPECT_EQ(changes, std::string(c.start) == c.after ? 0 : 1)
            << "the write raises Change like any other";
    }
}

TEST(NumberFields, NoTextEverLeavesAFieldTheStrictNumberRejects) {
    MainFormHarness h(fourteenOhFive);
    h.build();
    // A fixed seed makes the 3000 random texts the same on every run.
    std::mt19937 random(12345);
    const std::string alphabet = "0123456789 .,+-eEdD&HhOo\t\xc3\xa9x";
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Texts are 0 to 11 characters long; the empty text is also tested.
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        for (const char* field : {"HoursTxt(0)", "HoursTxt(1)", "StopTimeTxt"}) {
            h.setText(field, text);
            const std::optional<double> number = platform::strictNumber(h.text(field));
            ASSERT_TRUE(number) << field << " <- \"" << text << "\" left \"" << h.text(field) << "\"";
            // Hour and minute must also be whole numbers of at most two characters.
            if (std::string(field) != "StopTimeTxt") {
                EXPECT_EQ(*number, std::floor(*number));
                EXPECT_LE(h.text(field).size(), 2u);
            }
        }
    }
}
