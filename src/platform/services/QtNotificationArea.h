#pragma once

#include "platform/services/NotificationArea.h"

#include <QIcon>

#include <memory>

class QSystemTrayIcon;
class QTimer;

namespace platform {

// The notification-area icon through QSystemTrayIcon (XEmbed or StatusNotifierItem).
class QtNotificationArea final : public NotificationArea {
  public:
    // The icon shows `picture`, which is asked for each size the desktop wants.
    explicit QtNotificationArea(QIcon picture);
    ~QtNotificationArea() override;

    bool available() override;
    bool add(const std::string& tip) override;
    void remove() override;
    bool shown() const override;

  private:
    void checkStillThere();

    QIcon m_picture;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // Asks now and then whether the notification area is still there while the icon is shown: Qt says
    // nothing when the XEmbed tray's selection owner or the StatusNotifierWatcher goes away.
    std::unique_ptr<QTimer> m_watch;
};

} // namespace platform
