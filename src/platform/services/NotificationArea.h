#pragma once

#include <functional>
#include <string>

namespace platform {

// Mouse messages of the icon, numbered as the classic window messages are.
enum class TrayMessage {
    PointerMoved = 512,
    LeftPress = 513,
    LeftRelease = 514,
    LeftDoubleClick = 515,
    RightPress = 516,
    MiddlePress = 519
};

// The desktop's notification area ("system tray"): one icon with the program's picture.
class NotificationArea {
  public:
    virtual ~NotificationArea() = default;
    // Whether the desktop has a notification area at all.
    virtual bool available() = 0;
    // Shows the icon with the tip; false when the desktop refuses it. Adding a shown icon changes nothing.
    virtual bool add(const std::string& tip) = 0;
    // Removes the icon if it is shown.
    virtual void remove() = 0;
    virtual bool shown() const = 0;

    // Every mouse message of the icon.
    std::function<void(TrayMessage message)> onMessage;
    // The notification area went away while the icon was shown (its panel quit or crashed), and the icon
    // with it; shown() is false from then on.
    std::function<void()> onGone;
};

} // namespace platform
