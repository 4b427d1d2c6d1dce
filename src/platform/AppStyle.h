#pragma once

#include <QProxyStyle>

namespace platform {

// The desktop's own style, except that the left and right arrow icons are drawn by the program instead of
// being looked up in the icon theme. The month calendar asks for them as it is built, and the first look-up
// in a theme reads and parses the theme's whole index (over a thousand folders for hicolor), which was a
// quarter of the work done before the window first showed.
class AppStyle final : public QProxyStyle {
  public:
    AppStyle() = default;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace platform
