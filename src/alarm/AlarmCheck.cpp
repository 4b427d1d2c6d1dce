#include "alarm/MainForm.h"

#include "platform/CheckBox.h"
#include "platform/Clock.h"
#include "platform/Label.h"
#include "platform/Timer.h"

namespace app {

using platform::DateTime;

void MainForm::alarmOnClicked() {
    m_alarmTimer.setEnabled(m_alarmOnBox.value() != 0);
}

// Rings once when the alarm moment has passed by 1 to 59 whole seconds, then disarms.
void MainForm::checkAlarm() {
    const DateTime now = m_services.clock.now();
    const std::optional<DateTime> alarm = platform::parseDateTime(m_alarmTimeLabel.caption());
    if (!alarm)
        return;
    const int64_t span = platform::secondsBetween(now, *alarm);
    if (span < 0 && span > -60) {
        ring();
        m_alarmOnBox.setValue(0);
        m_alarmTimer.setEnabled(false);
    }
}

} // namespace app
