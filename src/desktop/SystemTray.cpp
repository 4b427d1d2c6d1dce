/*
 * Keeps a hidden window and the notification-area icon: addIcon() creates the window once and adds
 * the icon only when none is shown, and a left press on the icon calls the restore callback. The
 * constructor routes the area's message and gone callbacks to this object; the destructor and
 * unload() clear them, so none reaches a destroyed or unloaded tray.
 */
#include "desktop/SystemTray.h"

#include "platform/forms/ControlSpec.h"
#include "platform/forms/Form.h"

namespace app {

namespace {

const char* const IconTip = "Zorvo's Alarm";

const platform::FormSpec& systemTrayDesign() {
    static const platform::FormSpec design = [] {
        platform::FormSpec form;
        form.caption = "Form1";
        form.clientWidth = 4680;
        form.clientHeight = 3195;
        // Kept out of the task bar, since this window only hosts the icon.
        form.showInTaskbar = false;
        return form;
    }();
    return design;
}

} // namespace

SystemTray::SystemTray(platform::NotificationArea& notificationArea, platform::Scheduler& scheduler,
                       std::function<void()> restore)
    : m_notificationArea(notificationArea), m_scheduler(scheduler), m_restore(std::move(restore)) {
    m_notificationArea.onMessage = [this](platform::TrayMessage message) { iconMessage(message); };
    m_notificationArea.onGone = [this] {
        // onTrayGone is checked at each call, so it may be set after construction or left empty.
        if (onTrayGone)
            onTrayGone();
    };
}

SystemTray::~SystemTray() {
    m_notificationArea.onMessage = nullptr;
    m_notificationArea.onGone = nullptr;
}

bool SystemTray::addIcon() {
    if (!m_window)
        m_window = std::make_unique<platform::Form>(systemTrayDesign(), m_scheduler);
    if (m_notificationArea.shown())
        return true;
    return m_notificationArea.add(IconTip);
}

void SystemTray::removeIcon() {
    m_notificationArea.remove();
}

void SystemTray::unload() {
    // The icon's messages went to the hidden window; with it gone none reaches the main window any more.
    m_notificationArea.onMessage = nullptr;
    m_notificationArea.onGone = nullptr;
    m_window.reset();
}

void SystemTray::iconMessage(platform::TrayMessage message) {
    if (message == platform::TrayMessage::LeftPress && m_restore)
        m_restore();
}

} // namespace app
