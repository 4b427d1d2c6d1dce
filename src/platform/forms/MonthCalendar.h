#pragma once

#include "platform/forms/ControlSpec.h"
#include "platform/runtime/DateTime.h"

class QWidget;

namespace platform {

class MonthCalendarView;

// A month calendar on which the user picks one day. Its value is that day at 00:00.
class MonthCalendar {
  public:
    MonthCalendar(QWidget* parent, const ControlSpec& design);

    // Whether the calendar can show the day of `moment`: the years 100 to 9999.
    static bool canShow(DateTime moment);

    DateTime value() const;
    void setValue(DateTime day);
    // Each write keeps the other two fields; a day missing from the new month becomes its last day, so
    // the three writes in any order end on the date they name.
    void setYear(int year);
    void setMonth(int month);
    void setDay(int day);

    QWidget* widget() const;

  private:
    void select(int year, int month, int day);

    MonthCalendarView* m_view = nullptr;
};

} // namespace platform
