#include "alarm/MainForm.h"

#include "platform/forms/Timer.h"
#include "platform/services/NotificationArea.h"

namespace app {

// Minimised, the window leaves the desktop for the notification area; the clock display stops and the
// alarm check slows down. Back to normal, the icon goes and both return to their pace.
void MainForm::windowStateChanged() {
    if (m_form.windowState() == platform::WindowState::Minimized) {
        // The display stops while minimised, but the alarm check goes on reading the alarm-moment caption:
        // it must hold the moment of the inputs as they are now.
        updateClockDisplay();
        // Without a notification area, or when it refuses the icon, a hidden window could not be reached
        // until the next ring, so the window then stays an ordinary minimised window with a taskbar
        // button. The icon comes first so that such a window is never hidden and shown again.
        if (m_services.notificationArea.available() && m_systemTray.addIcon())
            m_form.setVisible(false);
        else
            m_form.setShowInTaskbar(true);
        m_clockTimer.setEnabled(false);
        m_alarmTimer.setInterval(20000);
    } else {
        m_systemTray.removeIcon();
        m_form.setShowInTaskbar(false);
        m_clockTimer.setEnabled(true);
        m_alarmTimer.setInterval(200);
    }
}

// The notification area went away while the window waited there hidden: it becomes an ordinary minimised
// window with a taskbar button, where the desktop's task list, overview or Alt+Tab still reach it, as if
// there had been no notification area when it was minimised.
void MainForm::trayGone() {
    if (m_form.windowState() != platform::WindowState::Minimized || m_form.visible())
        return;
    m_form.setShowInTaskbar(true);
    m_form.setVisible(true);
}

void MainForm::restore() {
    m_form.setWindowState(platform::WindowState::Normal);
    m_form.show();
}

} // namespace app
