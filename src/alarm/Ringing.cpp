#include "alarm/MainForm.h"

#include "platform/Label.h"
#include "platform/SoundPlayer.h"
#include "platform/Timer.h"

namespace app {

void MainForm::ring() {
    m_form.setWindowState(platform::WindowState::Normal);
    m_form.stayOnTop();
    m_ringing = true;
    setBlinking(true);
    m_services.sound.playLooping(m_soundLabel.caption());
}

void MainForm::stopRinging() {
    m_ringing = false;
    setBlinking(false);
    // A press made while the window was shown can be handled only after a blink has hidden it; the
    // window then comes back instead of staying hidden with nothing to bring it back.
    if (m_form.windowState() == platform::WindowState::Normal)
        m_form.setVisible(true);
    m_services.sound.stop();
}

void MainForm::blink() {
    if (m_ringing)
        m_form.setVisible(!m_form.visible());
}

// The blink timer's ticks only act while ringing, so between rings it sleeps.
void MainForm::setBlinking(bool blinking) {
    m_blinkTimer.setEnabled(blinking);
    m_blinkTimer.setDormant(!blinking);
}

} // namespace app
