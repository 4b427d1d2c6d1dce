#include "alarm/MainForm.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/Timer.h"
#include "platform/services/Clock.h"
#include "platform/services/RealClock.h"
#include "platform/services/WakeLauncher.h"

namespace app {

using platform::DateTime;

void MainForm::alarmOnClicked() {
    m_momentAhead.reset();
    const bool armed = m_alarmOnBox.value() != 0;
    m_alarmTimer.setEnabled(armed);
    if (!armed)
        m_services.wakeUp.disarm();
}

// Rings once when the alarm moment has passed by 1 to 59 whole seconds, then disarms. It also rings when
// the moment was still ahead at an earlier check of this arming and has now passed by more: the wall
// clock jumped over it. An arming whose moment was never seen ahead (armed late, or moved into the past)
// does not ring.
void MainForm::checkAlarm() {
    const DateTime now = m_services.clock.now();
    const std::optional<DateTime> alarm = platform::parseDateTime(m_alarmTimeLabel.caption());
    if (!alarm)
        return;
    const int64_t span = platform::secondsBetween(now, *alarm);
    const bool jumpedOver = span <= -60 && m_momentAhead == *alarm;
    if ((span < 0 && span > -60) || jumpedOver) {
        m_momentAhead.reset();
        m_services.wakeUp.disarm();
        ring();
        m_alarmOnBox.setValue(0);
        m_alarmTimer.setEnabled(false);
    } else if (span > 0) {
        // The check sees every change of the moment while armed, so it keeps the wake-up on the moment.
        m_momentAhead = *alarm;
        m_services.wakeUp.arm(platform::systemTimeOfLocal(*alarm));
    } else if (span < 0) {
        m_momentAhead.reset();
        m_services.wakeUp.disarm();
    }
}

} // namespace app
