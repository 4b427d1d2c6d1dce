#include "alarm/MainForm.h"

#include "platform/forms/CheckBox.h"
#include "platform/forms/Label.h"
#include "platform/forms/Timer.h"
#include "platform/services/Clock.h"
#include "platform/sound/SoundPlayer.h"

#include <chrono>
#include <cstdint>

namespace app {

void MainForm::alarmOnClicked() {
    const bool armed = m_alarmOnBox.value() != 0;
    m_alarmTimer.setEnabled(armed);
    m_alarmWatch.setArmed(armed);
    if (!armed)
        cancelPreparedSound();
}

// The watch decides from the moment the alarm-time caption shows; a ring disarms the alarm.
void MainForm::checkAlarm() {
    const std::optional<platform::DateTime> moment = platform::parseDateTime(m_alarmTimeLabel.caption());
    const AlarmWatch::Decision decision = m_alarmWatch.check(moment);
    if (decision == AlarmWatch::Decision::MomentAhead && moment)
        prepareSound(*moment);
    if (decision != AlarmWatch::Decision::RingNow) {
        if (decision != AlarmWatch::Decision::MomentAhead)
            cancelPreparedSound();
        return;
    }
    // The ring goes on with the sound prepared for this moment.
    m_preparedRing.reset();
    ring();
    m_alarmOnBox.setValue(0);
    m_alarmTimer.setEnabled(false);
}

// The ring comes at the check that finds the moment passed by a whole second: the sound player is told of
// that instant shortly before, so that the ring's first sample sounds then, not when a device is ready.
void MainForm::prepareSound(platform::DateTime moment) {
    const platform::DateTime ringAt = platform::DateTime::fromSerial(moment.serial + 1.0 / 86400);
    const std::string sound = m_soundLabel.caption();
    if (m_preparedRing && m_preparedRing->first == ringAt && m_preparedRing->second == sound)
        return;
    cancelPreparedSound();
    const auto ms = static_cast<std::int64_t>((ringAt.serial - m_services.clock.now().serial) * 86400000.0);
    if (ms <= 0 || ms > AlarmWatch::PrepareSoundMs || ringing())
        return;
    m_services.sound.playLoopingIn(sound, std::chrono::milliseconds(ms));
    m_preparedRing = {ringAt, sound};
}

// The moment moved, the alarm was disarmed, or the sound changed: the prepared sound must not ring.
void MainForm::cancelPreparedSound() {
    if (!m_preparedRing)
        return;
    m_preparedRing.reset();
    if (!ringing())
        m_services.sound.stop();
}

} // namespace app
