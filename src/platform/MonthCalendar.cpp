/*
 * Wraps a QCalendarWidget built from a design spec, taking its date, day-name and title fonts and
 * colours from the spec. Every value setter goes through select. It clamps the year and month and
 * then the day to that month's length, so a partial change lands on a real date. canShow states
 * the same 100 to 9999 year range for text before it becomes a value.
 */
#include "platform/MonthCalendar.h"

#include "platform/ControlStyle.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QToolButton>

#include <algorithm>

namespace platform {

namespace {

// Carries both font and colour in one format, which is applied to each weekday's cells and to the
// day-name header.
QTextCharFormat textFormat(const FontSpec& font, const Colour& colour) {
    QTextCharFormat format;
    format.setFont(mappedFont(font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(toQColor(colour));
    return format;
}

} // namespace

MonthCalendar::MonthCalendar(QWidget* parent, const ControlSpec& design)
    : m_calendar(new QCalendarWidget(parent)) {
    applyCommonStyle(m_calendar, design);
    // This range matches canShow and the clamp in select.
    m_calendar->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setGridVisible(true);

    // A colour the design leaves unset falls back to a default-constructed Colour. Unset day-name
    // and title fonts fall back to the date font.
    const Colour black{};
    const FontSpec dateFont = design.font.value_or(defaultFont());
    const Colour dateColour = design.foreColour.value_or(black);
    // Qt::Monday is 1 and Qt::Sunday is 7, so the loop formats every day of the week.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        m_calendar->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), textFormat(dateFont, dateColour));
    m_calendar->setHeaderTextFormat(
        textFormat(design.dayNameFont.value_or(dateFont), design.dayNameColour.value_or(black)));

    if (design.backColour) {
        QPalette palette = m_calendar->palette();
        palette.setColor(QPalette::Base, toQColor(*design.backColour));
        palette.setColor(QPalette::AlternateBase, toQColor(*design.backColour));
        m_calendar->setPalette(palette);
    }
    // The navigation bar and its buttons are found by Qt's internal object names. If a name is not
    // found, that part keeps the style's look.
    if (auto* bar = m_calendar->findChild<QWidget*>("qt_calendar_navigationbar")) {
        // The style paints the title bar in its highlight colour; the design wants the calendar's own
        // back colour with the title in its colour and font.
        const Colour back = design.backColour.value_or(Colour{255, 255, 255});
        // The title colour defaults to the date colour.
        const Colour title = design.titleColour.value_or(dateColour);
        bar->setStyleSheet(
            QString("#qt_calendar_navigationbar { background-color: rgb(%1, %2, %3); }"
                    "QToolButton { color: rgb(%4, %5, %6); background: transparent; border: none; }")
                .arg(back.red)
                .arg(back.green)
                .arg(back.blue)
                .arg(title.red)
                .arg(title.green)
                .arg(title.blue));
        const QFont titleFont = mappedFont(design.titleFont.value_or(dateFont));
        for (const char* name :
             {"qt_calendar_monthbutton", "qt_calendar_yearbutton", "qt_calendar_yearedit"}) {
            if (auto* part = bar->findChild<QWidget*>(name))
                part->setFont(titleFont);
        }
    }
}

DateTime MonthCalendar::value() const {
    const QDate date = m_calendar->selectedDate();
    return DateTime::fromFields(date.year(), date.month(), date.day());
}

bool MonthCalendar::canShow(DateTime moment) {
    return moment.year() >= 100 && moment.year() <= 9999;
}

bool MonthCalendar::setValueFromText(const std::string& text) {
    const std::optional<DateTime> parsed = parseDateTime(text);
    if (!parsed)
        return false;
    // Text with a year outside 100 to 9999 is refused, whereas the setters clamp.
    if (!canShow(*parsed))
        return false;
    setValue(parsed->date());
    return true;
}

void MonthCalendar::setValue(DateTime day) {
    select(day.year(), day.month(), day.day());
}

// Keeps the month and day. For example, 29 February moved to a non-leap year becomes 28 February
// through select.
void MonthCalendar::setYear(int year) {
    const QDate date = m_calendar->selectedDate();
    select(year, date.month(), date.day());
}

void MonthCalendar::setMonth(int month) {
    const QDate date = m_calendar->selectedDate();
    select(date.year(), month, date.day());
}

void MonthCalendar::setDay(int day) {
    const QDate date = m_calendar->selectedDate();
    select(date.year(), date.month(), day);
}

void MonthCalendar::select(int year, int month, int day) {
    year = std::clamp(year, 100, 9999);
    month = std::clamp(month, 1, 12);
    // Uses the clamped year and month, so select(2023, 2, 31) finds 28 as the last day and selects
    // 28 February 2023.
    const int lastDay = QDate(year, month, 1).daysInMonth();
    const QDate date(year, month, std::clamp(day, 1, lastDay));
    m_calendar->setSelectedDate(date);
    // Shows the month that holds the selected date.
    m_calendar->setCurrentPage(date.year(), date.month());
}

} // namespace platform
