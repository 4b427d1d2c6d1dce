#include "platform/forms/MonthCalendar.h"

#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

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

// The table a screen reader finds for the calendar, and its parts as the reader sees them.
QAccessibleInterface* tableOf(QWidget* view) {
    return QAccessible::queryAccessibleInterface(view);
}

std::string nameOf(QAccessibleInterface* part) {
    return part ? part->text(QAccessible::Name).toStdString() : "(none)";
}

// The names of the table's children with a role, in the order the reader walks them.
std::vector<std::string> namesWithRole(QAccessibleInterface* table, QAccessible::Role role) {
    std::vector<std::string> names;
    for (int index = 0; index < table->childCount(); ++index)
        if (QAccessibleInterface* part = table->child(index); part && part->role() == role)
            names.push_back(nameOf(part));
    return names;
}

QAccessibleInterface* childNamed(QAccessibleInterface* table, const std::string& name) {
    for (int index = 0; index < table->childCount(); ++index)
        if (QAccessibleInterface* part = table->child(index); part && nameOf(part) == name)
            return part;
    return nullptr;
}

// The cells a reader finds selected, by walking every cell as it would without the table's own list.
std::vector<std::string> selectedCellNames(QAccessibleInterface* table) {
    std::vector<std::string> names;
    for (int index = 0; index < table->childCount(); ++index)
        if (QAccessibleInterface* part = table->child(index);
            part && part->role() == QAccessible::Cell && part->state().selected)
            names.push_back(nameOf(part));
    return names;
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

TEST_F(MonthCalendarTest, AScreenReaderReadsThePickedDayFromTheSelectedCell) {
    calendar->setValue(day(2030, 3, 15));
    QAccessibleInterface* table = tableOf(view());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->state().focusable);
    EXPECT_EQ(selectedCellNames(table), std::vector<std::string>{"Friday, 15 March 2030"});
    QTest::keyClick(view(), Qt::Key_Right);
    EXPECT_EQ(selectedCellNames(table), std::vector<std::string>{"Saturday, 16 March 2030"});
    ASSERT_NE(table->tableInterface(), nullptr);
    const QList<QAccessibleInterface*> selected = table->tableInterface()->selectedCells();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(nameOf(selected[0]), "Saturday, 16 March 2030");
}

TEST_F(MonthCalendarTest, TheTableHasAWeekInEachRowAndADayInEachCell) {
    calendar->setValue(day(2030, 3, 15));
    QAccessibleInterface* table = tableOf(view());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(nameOf(table), "March 2030");
    QAccessibleTableInterface* grid = table->tableInterface();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 6);
    ASSERT_EQ(grid->columnCount(), 7);
    // March 2030 begins on a Friday: the grid runs from Monday 25 February to Sunday 7 April.
    struct Case {
        int row;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Monday, 25 February 2030"},
        {0, 4, "Friday, 1 March 2030"},
        {2, 4, "Friday, 15 March 2030"},
        {5, 6, "Sunday, 7 April 2030"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QAccessibleInterface* cell = grid->cellAt(test.row, test.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(nameOf(cell), test.name);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->parent(), table);
        EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), test.row);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), test.column);
        // A reader that points at the cell on the screen finds the same cell.
        EXPECT_EQ(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        EXPECT_TRUE(view()->rect().contains(view()->mapFromGlobal(cell->rect().center())));
        const QList<QAccessibleInterface*> header = cell->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(header.size(), 1);
        EXPECT_EQ(nameOf(header[0]), std::string(test.name).substr(0, std::string(test.name).find(',')));
        EXPECT_EQ(cell->state().selected, test.row == 2 && test.column == 4);
    }
    EXPECT_EQ(namesWithRole(table, QAccessible::ColumnHeader),
              (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                        "Sunday"}));
    EXPECT_EQ(namesWithRole(table, QAccessible::Cell).size(), 42U);
}

TEST_F(MonthCalendarTest, TheMonthButtonsTurnTheMonthWhenAReaderPressesThem) {
    QAccessibleInterface* table = tableOf(view());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(namesWithRole(table, QAccessible::Button),
              (std::vector<std::string>{"Previous month", "Next month"}));
    struct Case {
        const char* button;
        int presses;
        DateTime to;
        const char* tableName;
    };
    const Case cases[] = {
        {"Next month", 1, day(2030, 4, 30), "April 2030"},
        {"Previous month", 1, day(2030, 2, 28), "February 2030"},
        // Each press keeps the day where the month has it: the way through February ends on the 28th.
        {"Next month", 12, day(2031, 3, 28), "March 2031"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tableName);
        calendar->setValue(day(2030, 3, 31));
        QAccessibleInterface* button = childNamed(table, test.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        ASSERT_NE(button->actionInterface(), nullptr);
        ASSERT_TRUE(
            button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The button lies over the arrow the user sees, in the title row.
        EXPECT_EQ(table->childAt(button->rect().center().x(), button->rect().center().y()), button);
        for (int press = 0; press < test.presses; ++press)
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(text(calendar->value()), text(test.to));
        EXPECT_EQ(nameOf(table), test.tableName);
        EXPECT_EQ(selectedCellNames(table).size(), 1U);
    }
}

// A reader asks the table which cell has the focus after each focus event; the bus carries the events
// themselves, which the end-to-end case checks.
TEST_F(MonthCalendarTest, TheFocusedCellIsThePickedDayWhileTheCalendarHasTheKeyboard) {
    calendar->setValue(day(2030, 3, 31));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAccessibleInterface* table = tableOf(view());
    ASSERT_NE(table, nullptr);
    const auto focusedCells = [table] {
        std::vector<std::string> names;
        for (int index = 0; index < table->childCount(); ++index)
            if (QAccessibleInterface* part = table->child(index); part && part->state().focused)
                names.push_back(nameOf(part));
        return names;
    };

    // The calendar is the window's only control that takes the keyboard, so it has it already.
    view()->clearFocus();
    EXPECT_EQ(table->focusChild(), nullptr);
    EXPECT_TRUE(focusedCells().empty());
    view()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view()->hasFocus());
    EXPECT_EQ(nameOf(table->focusChild()), "Sunday, 31 March 2030");

    struct Case {
        Qt::Key key;
        const char* to;
    };
    const Case cases[] = {
        {Qt::Key_Right, "Monday, 1 April 2030"},
        {Qt::Key_Up, "Monday, 25 March 2030"},
        {Qt::Key_PageDown, "Thursday, 25 April 2030"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.to);
        QTest::keyClick(view(), test.key);
        EXPECT_EQ(nameOf(table->focusChild()), test.to);
        EXPECT_EQ(focusedCells(), std::vector<std::string>{test.to});
        EXPECT_EQ(selectedCellNames(table), std::vector<std::string>{test.to});
    }

    // A reader that moves its focus to a cell picks that day.
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
    ASSERT_NE(cell->actionInterface(), nullptr);
    cell->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(text(calendar->value()), text(day(2030, 3, 25)));
    EXPECT_EQ(focusedCells(), std::vector<std::string>{"Monday, 25 March 2030"});
}

TEST_F(MonthCalendarTest, TheWheelTurnsOneMonthForEachNotchOfTurning) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        DateTime to;
    };
    const Case cases[] = {
        {"a notch away from the user", {120}, day(2030, 2, 15)},
        {"a notch toward the user", {-120}, day(2030, 4, 15)},
        {"a touchpad's three thirds of a notch", {40, 40, 40}, day(2030, 2, 15)},
        {"half a notch", {60}, day(2030, 3, 15)},
        {"two notches at once", {240}, day(2030, 1, 15)},
        {"half a notch each way", {60, -60, 60}, day(2030, 3, 15)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A calendar of its own for each case, so no part of a notch is left over from the one before.
        MonthCalendar fresh(&window, ControlSpec{});
        fresh.setValue(day(2030, 3, 15));
        for (const int delta : test.deltas) {
            QWheelEvent wheel(QPointF(10, 60), QPointF(10, 60), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(fresh.widget(), &wheel);
        }
        EXPECT_EQ(text(fresh.value()), text(test.to));
    }
}

TEST_F(MonthCalendarTest, NamesAndTheWeekComeFromTheCalendarsOwnLocale) {
    // The application's locale starts the week on Sunday; the calendar's own may differ.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QLocale locale;
        const char* firstColumn;
        const char* firstCell;
        const char* picked;
        const char* title;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Montag", "Montag, 25. Februar 2030",
         "Freitag, 15. März 2030", "März 2030"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Sunday", "Sunday, February 24, 2030",
         "Friday, March 15, 2030", "March 2030"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.firstColumn);
        view()->setLocale(test.locale);
        calendar->setValue(day(2030, 3, 15));
        QAccessibleInterface* table = tableOf(view());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(nameOf(table), test.title);
        EXPECT_EQ(namesWithRole(table, QAccessible::ColumnHeader).front(), test.firstColumn);
        EXPECT_EQ(nameOf(table->tableInterface()->cellAt(0, 0)), test.firstCell);
        EXPECT_EQ(selectedCellNames(table), std::vector<std::string>{test.picked});
    }
}
