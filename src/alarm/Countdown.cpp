#include "alarm/MainForm.h"

#include "platform/forms/Button.h"
#include "platform/forms/Label.h"
#include "platform/forms/TextField.h"
#include "platform/forms/Timer.h"
#include "platform/runtime/Numbers.h"
#include "platform/services/Clock.h"

#include <cmath>

namespace app {

namespace {

// The time left cut down to a tenth of a second, toward minus infinity.
double shownTimeLeft(double end, double now) {
    return std::floor((end - now) * 10) / 10;
}

} // namespace

void MainForm::startCountdown() {
    const double length = platform::strictNumber(m_countdownField.text()).value_or(0);
    m_countdownEnd = m_services.clock.elapsedSeconds() + length;
    m_countdownTimer.setEnabled(true);
    m_stopCountdownButton.setEnabled(true);
}

// One tick is one instant: the shown time and the decision to ring come from one reading of the clock.
void MainForm::updateCountdown() {
    const double now = m_services.clock.elapsedSeconds();
    m_countdownLabel.setCaption("Time left: " + platform::doubleText(shownTimeLeft(m_countdownEnd, now)));
    if (m_countdownEnd - now < 0) {
        ring();
        m_countdownTimer.setEnabled(false);
        m_stopCountdownButton.setEnabled(false);
        m_countdownLabel.setCaption("Time left: 0");
    }
}

// The field keeps what was left, so the next start goes on from there.
void MainForm::stopCountdown() {
    const double left = shownTimeLeft(m_countdownEnd, m_services.clock.elapsedSeconds());
    m_countdownField.setText(platform::doubleText(left));
    m_countdownTimer.setEnabled(false);
    m_stopCountdownButton.setEnabled(false);
}

} // namespace app
