#include "desktop/SystemTray.h"

#include "alarm/MainForm.h"
#include "alarm/MainFormDesign.h"
#include "platform/Form.h"
#include "platform/NotificationArea.h"
#include "platform/Timer.h"

namespace app {

namespace {
const char* const iconTip = "Zorvo's Alarm";
}

SystemTray::SystemTray(MainForm& mainForm) : m_mainForm(mainForm) {
    m_mainForm.services().notificationArea.onMessage = [this](int message) { Form_MouseMove(message); };
}

SystemTray::~SystemTray() {
    m_mainForm.services().notificationArea.onMessage = nullptr;
}

bool SystemTray::AddIcon() {
    if (!m_window)
        m_window = std::make_unique<platform::Form>(systemTrayDesign(), m_mainForm.services().scheduler);
    return m_mainForm.services().notificationArea.add(iconTip);
}

void SystemTray::Finish() {
    m_mainForm.services().notificationArea.remove();
}

void SystemTray::Unload() {
    // The icon's messages went to the hidden window; with it gone none reaches the main window any more.
    m_mainForm.services().notificationArea.onMessage = nullptr;
    m_window.reset();
}

void SystemTray::Form_MouseMove(int message) {
    if (message != platform::NotificationArea::LeftPress)
        return;
    platform::Form& form = m_mainForm.form();
    form.setWindowState(platform::Form::Normal);
    form.setVisible(true);
    form.show();
}

// Minimised, the window leaves the desktop for the notification area; the clock display stops and the
// alarm check slows down. Back to normal, the icon goes and both return to their pace.
void MainForm::Form_Resize() {
    if (m_form.windowState() == platform::Form::Minimized) {
        // Without a notification area, or when it refuses the icon, a hidden window could not be reached
        // until the next ring, so the window then stays an ordinary minimised window with a taskbar
        // button. The icon comes first so that such a window is never hidden and shown again.
        if (m_services.notificationArea.available() && m_systemTray->AddIcon())
            m_form.setVisible(false);
        else
            m_form.setShowInTaskbar(true);
        m_form.timer("ClockUpdater").setEnabled(false);
        m_form.timer("AlarmTimer").setInterval(20000);
    } else {
        m_systemTray->Finish();
        m_form.setShowInTaskbar(false);
        m_form.timer("ClockUpdater").setEnabled(true);
        m_form.timer("AlarmTimer").setInterval(200);
    }
}

} // namespace app
