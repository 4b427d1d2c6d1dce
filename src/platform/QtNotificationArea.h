#pragma once

#include "platform/NotificationArea.h"

#include <memory>

class QSystemTrayIcon;

namespace platform {

// The notification-area icon through QSystemTrayIcon (XEmbed or StatusNotifierItem).
class QtNotificationArea final : public NotificationArea {
  public:
    QtNotificationArea();
    ~QtNotificationArea() override;

    bool available() override;
    bool add(const std::string& tip) override;
    void remove() override;
    bool shown() const override;

  private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace platform
