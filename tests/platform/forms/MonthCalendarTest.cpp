#include "platform/forms/MonthCalendar.h"

#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform;

namespace {

class MonthCalendarTest : public testing::Test {
  protected:
    MonthCalendarTest() {
        // The C locale starts the week on Monday, which fixes where each day lies in the grid.
        QLocale::setDefault(QLocale::c());
        ControlSpec design;
        design.name = "Calendar";
        design.kind = ControlKind::MonthCalendar;
        design.width = 3735;
        design.height = 2295;
        calendar = std::make_unique<MonthCalendar>(&window, design);
        window.resize(400, 300);
        window.show();
    }
    ~MonthCalendarTest() override { QLocale::setDefault(QLocale::system()); }

    QWidget* view() const { return calendar->widget(); }

    QWidget window;
    std::unique_ptr<MonthCalendar> calendar;
};

DateTime day(int year, int month, int dayOfMonth) {
    return DateTime::fromFields(year, month, dayOfMonth);
}

std::string text(DateTime moment) {
    return std::to_string(moment.year()) + "-" + std::to_string(moment.month()) + "-" +
           std::to_string(moment.day());
}

} // namespace

TEST_F(MonthCalendarTest, KeysMoveTheDayAndStayWithinTheYearsShown) {
    struct Case {
        DateTime from;
        int key;
        Qt::KeyboardModifiers modifiers;
        DateTime to;
    };
    const Case cases[] = {
        {day(2030, 3, 1), Qt::Key_Left, {}, day(2030, 2, 28)},
        {day(2028, 12, 31), Qt::Key_Right, {}, day(2029, 1, 1)},
        {day(2030, 3, 3), Qt::Key_Up, {}, day(2030, 2, 24)},
        {day(2030, 3, 29), Qt::Key_Down, {}, day(2030, 4, 5)},
        // A month turn keeps the day where the new month has it, else takes its last day.
        {day(2030, 1, 15), Qt::Key_PageUp, {}, day(2029, 12, 15)},
        {day(2030, 3, 31), Qt::Key_PageUp, {}, day(2030, 2, 28)},
        {day(2028, 3, 31), Qt::Key_PageUp, {}, day(2028, 2, 29)},
        {day(2030, 1, 31), Qt::Key_PageDown, {}, day(2030, 2, 28)},
        {day(2028, 2, 29), Qt::Key_PageDown, Qt::ControlModifier, day(2029, 2, 28)},
        {day(2030, 3, 16), Qt::Key_Home, {}, day(2030, 3, 1)},
        {day(2030, 2, 16), Qt::Key_End, {}, day(2030, 2, 28)},
        // At the ends of the years the calendar shows, a step past them changes nothing.
        {day(100, 1, 1), Qt::Key_Left, {}, day(100, 1, 1)},
        {day(100, 1, 15), Qt::Key_PageUp, {}, day(100, 1, 15)},
        {day(9999, 12, 31), Qt::Key_Right, {}, day(9999, 12, 31)},
        {day(9999, 12, 15), Qt::Key_PageDown, {}, day(9999, 12, 15)},
        {day(9999, 3, 1), Qt::Key_PageDown, Qt::ControlModifier, day(9999, 3, 1)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(text(test.from) + ", key " + std::to_string(test.key));
        calendar->setValue(test.from);
        QTest::keyClick(view(), static_cast<Qt::Key>(test.key), test.modifiers);
        EXPECT_EQ(text(calendar->value()), text(test.to));
    }
}

TEST_F(MonthCalendarTest, ClicksTurnTheMonthOrPickTheDayUnderThePointer) {
    const int width = view()->width();
    const int height = view()->height();
    ASSERT_EQ(width, 249);
    ASSERT_EQ(height, 153);
    struct Case {
        const char* place;
        QPoint at;
        DateTime to;
    };
    // March 2030 begins on a Friday: the grid runs from Monday 25 February to Sunday 7 April.
    const Case cases[] = {
        {"the left arrow", QPoint(8, 8), day(2030, 2, 15)},
        {"the right arrow", QPoint(width - 8, 8), day(2030, 4, 15)},
        {"the title", QPoint(width / 2, 8), day(2030, 3, 15)},
        {"the day names", QPoint(width / 2, 30), day(2030, 3, 15)},
        {"the top left day", QPoint(8, 50), day(2030, 2, 25)},
        {"the bottom right day", QPoint(width - 8, height - 4), day(2030, 4, 7)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.place);
        calendar->setValue(day(2030, 3, 15));
        QTest::mouseClick(view(), Qt::LeftButton, {}, test.at);
        EXPECT_EQ(text(calendar->value()), text(test.to));
    }
    // A click also gives the calendar the keyboard, as on any control that takes the focus.
    EXPECT_EQ(view()->focusPolicy(), Qt::StrongFocus);
}

TEST_F(MonthCalendarTest, AScreenReaderReadsThePickedDayAsTheCalendarsName) {
    calendar->setValue(day(2030, 3, 15));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Friday, 15 March 2030");
    EXPECT_TRUE(accessible->state().focusable);
    QTest::keyClick(view(), Qt::Key_Right);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Saturday, 16 March 2030");
}
