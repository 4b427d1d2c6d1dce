#include "alarm/MainForm.h"

#include "platform/forms/Label.h"
#include "platform/forms/Timer.h"
#include "platform/sound/SoundPlayer.h"

namespace app {

// The window comes back (from the notification area at the first blink), above every other window,
// flagged as urgent for task bars and pagers, and raised again each time a blink shows it.
void MainForm::ring() {
    m_form.setWindowState(platform::WindowState::Normal);
    m_ringing = true;
    m_alarmWatch.ringStarted();
    setBlinking(true);
    m_services.sound.playLooping(m_soundLabel.caption());
    m_form.stayOnTop();
    m_form.setUrgent(true);
}

void MainForm::stopRinging() {
    m_ringing = false;
    m_form.setUrgent(false);
    setBlinking(false);
    // A press made while the window was shown can be handled only after a blink has hidden it; the
    // window then comes back instead of staying hidden with nothing to bring it back.
    if (m_form.windowState() == platform::WindowState::Normal)
        m_form.setVisible(true);
    m_services.sound.stop();
    m_alarmWatch.ringStopped();
}

void MainForm::blink() {
    if (!m_ringing)
        return;
    m_form.setVisibleKeepingDrawing(!m_form.visible());
    if (m_form.visible())
        m_form.stayOnTop();
}

// The blink timer's ticks only act while ringing, so between rings it sleeps.
void MainForm::setBlinking(bool blinking) {
    m_blinkTimer.setEnabled(blinking);
    m_blinkTimer.setDormant(!blinking);
}

} // namespace app
