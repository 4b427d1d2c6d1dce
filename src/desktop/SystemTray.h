#pragma once

#include "platform/services/NotificationArea.h"

#include <functional>
#include <memory>

namespace platform {
class Form;
class Scheduler;
} // namespace platform

namespace app {

// The hidden window that owns the notification-area icon. Its window is created at the first icon and
// unloaded when the main window closes. A left-button press on the icon calls `restore`.
class SystemTray {
  public:
    SystemTray(platform::NotificationArea& notificationArea, platform::Scheduler& scheduler,
               std::function<void()> restore);
    ~SystemTray();
    SystemTray(const SystemTray&) = delete;
    SystemTray& operator=(const SystemTray&) = delete;

    // Shows the icon with the window's picture and the tip "Zorvo's Alarm"; false when the desktop
    // refuses it. There is never more than one icon.
    bool addIcon();
    // Removes the icon if there is one.
    void removeIcon();
    // Destroys the hidden window if it was ever created; no icon message reaches anyone after it.
    void unload();

    bool loaded() const { return m_window != nullptr; }

    // The notification area went away while the icon was shown; the icon is gone with it.
    std::function<void()> onTrayGone;

  private:
    void iconMessage(platform::TrayMessage message);

    platform::NotificationArea& m_notificationArea;
    platform::Scheduler& m_scheduler;
    std::function<void()> m_restore;
    std::unique_ptr<platform::Form> m_window;
};

} // namespace app
