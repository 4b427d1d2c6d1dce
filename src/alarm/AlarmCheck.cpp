#include "alarm/MainForm.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/Timer.h"

namespace app {

void MainForm::alarmOnClicked() {
    const bool armed = m_alarmOnBox.value() != 0;
    m_alarmTimer.setEnabled(armed);
    m_alarmWatch.setArmed(armed);
}

// The watch decides from the moment the alarm-time caption shows; a ring disarms the alarm.
void MainForm::checkAlarm() {
    const AlarmWatch::Decision decision =
        m_alarmWatch.check(platform::parseDateTime(m_alarmTimeLabel.caption()));
    if (decision != AlarmWatch::Decision::RingNow)
        return;
    ring();
    m_alarmOnBox.setValue(0);
    m_alarmTimer.setEnabled(false);
}

} // namespace app
