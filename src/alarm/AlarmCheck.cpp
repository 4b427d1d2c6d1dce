#include "alarm/MainForm.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/Timer.h"
#include "platform/services/Clock.h"
#include "platform/services/SleepInhibitor.h"
#include "platform/services/WakeLauncher.h"

#include <utility>

namespace app {

using platform::DateTime;
using platform::SleepInhibitor;

namespace {

// The wake-up comes 30 s before the moment; a wake from suspend up to a minute before it counts as the
// wake-up for the alarm, so a slow resume still does.
constexpr int64_t WakeUpLeadSeconds = 60;

} // namespace

void MainForm::alarmOnClicked() {
    m_momentAhead.reset();
    const bool armed = m_alarmOnBox.value() != 0;
    m_alarmTimer.setEnabled(armed);
    if (!armed) {
        m_services.wakeUp.disarm();
        watchForWakeUp(false);
        // The check that rings also disarms; the wake-up's lock then stays until the ring ends.
        if (!m_ringing)
            endWakeUp();
    }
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
        watchForWakeUp(false);
        ring();
        m_alarmOnBox.setValue(0);
        m_alarmTimer.setEnabled(false);
    } else if (span > 0) {
        // The check sees every change of the moment while armed, so it keeps the wake-up on the moment.
        m_momentAhead = *alarm;
        m_services.wakeUp.arm(m_services.clock.systemTimeOf(*alarm));
        watchForWakeUp(true);
        // A moment moved away, or a wall clock set back, is no longer the one woken for.
        if (span > WakeUpLeadSeconds)
            endWakeUp();
    } else if (span < 0) {
        m_momentAhead.reset();
        m_services.wakeUp.disarm();
        watchForWakeUp(false);
        endWakeUp();
    }
}

// The computer woke from a suspend, or the wake-up time shortly before the moment came. Qt's timers do not
// count the time asleep, so the check runs at once: a moment passed in the sleep rings now. A moment just
// ahead is the one the computer woke for: the sleep lock keeps the computer awake until the ring ends
// (a laptop with its lid shut would otherwise suspend again), and a check at the moment's first second
// rings on time even when the window is minimised.
void MainForm::wokeUp() {
    if (!m_alarmTimer.enabled())
        return;
    checkAlarm();
    if (m_ringing) {
        m_services.sleepInhibitor.hold(SleepInhibitor::Lock::WakeUp);
        m_awakeForAlarm = true;
        return;
    }
    if (!m_momentAhead)
        return;
    const int64_t span = platform::secondsBetween(m_services.clock.now(), *m_momentAhead);
    if (span <= 0 || span > WakeUpLeadSeconds)
        return;
    m_services.sleepInhibitor.hold(SleepInhibitor::Lock::WakeUp);
    m_awakeForAlarm = true;
    m_momentCheck->setInterval(static_cast<int>((span + 1) * 1000));
    m_momentCheck->setEnabled(true);
}

// While an armed moment is ahead, a wake from suspend runs the check at once.
void MainForm::watchForWakeUp(bool watch) {
    m_services.sleepInhibitor.watchResume(watch);
}

void MainForm::endWakeUp() {
    m_momentCheck->setEnabled(false);
    if (std::exchange(m_awakeForAlarm, false))
        m_services.sleepInhibitor.release(SleepInhibitor::Lock::WakeUp);
}

} // namespace app
