#include "alarm/MainForm.h"

#include "alarm/TimeLeftText.h"
#include "platform/forms/Label.h"
#include "platform/forms/MonthCalendar.h"
#include "platform/forms/TextField.h"
#include "platform/runtime/Numbers.h"
#include "platform/services/Clock.h"

#include <cassert>

namespace app {

using platform::DateTime;

namespace {

// The fields keep themselves valid, so their strict number always exists; 0 guards the impossible case.
int64_t fieldNumber(const platform::TextField& field) {
    const std::optional<double> number = platform::strictNumber(field.text());
    assert(number);
    return static_cast<int64_t>(number.value_or(0));
}

} // namespace

// The present moment, the alarm moment composed from the calendar day, the hour and the minute, and the
// time left until it.
void MainForm::updateClockDisplay() {
    m_timeNowLabel.setCaption(platform::dateTimeText(m_services.clock.now()));
    const int64_t minute = fieldNumber(m_minuteField);
    const int64_t hour = fieldNumber(m_hourField);
    // The calendar tells of no change of its own: a day picked is seen here and saved soon.
    if (m_storedSettings && m_calendar.value() != m_storedSettings->alarmDay)
        settingsChanged();
    const DateTime alarm = m_calendar.value().addHours(hour).addMinutes(minute);
    m_alarmTimeLabel.setCaption(platform::dateTimeText(alarm));
    // The captions are read back, so the time left is exactly what the two captions show.
    const std::optional<DateTime> shownNow = platform::parseDateTime(m_timeNowLabel.caption());
    const std::optional<DateTime> shownAlarm = platform::parseDateTime(m_alarmTimeLabel.caption());
    assert(shownNow && shownAlarm);
    if (shownNow && shownAlarm)
        m_timeLeftLabel.setCaption(timeLeftText(platform::secondsBetween(*shownNow, *shownAlarm)));
}

// Every part comes from one reading of the clock, so a press just before midnight or a whole hour never
// mixes the hour of one moment with the minute or the day of the next.
void MainForm::setAlarmToNow() {
    const DateTime now = m_services.clock.now();
    m_hourField.setText(platform::wholeNumberText(now.hour()));
    m_minuteField.setText(platform::wholeNumberText(now.minute()));
    m_calendar.setMonth(now.month());
    m_calendar.setYear(now.year());
    m_calendar.setDay(now.day());
}

} // namespace app
