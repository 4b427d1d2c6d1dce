#pragma once

#include <QProxyStyle>

namespace platform {

// The desktop's own style, with two things drawn by the program itself because the style's own way is
// costly at start-up:
// - the left and right arrow icons, which the month calendar paints in its title: the first look-up
//   in an icon theme reads and parses the theme's whole index (over a thousand folders for hicolor), a
//   quarter of the work done before the window first showed;
// - the frame of a group box, which Fusion draws from a PNG picture: reading it makes Qt load every image
//   format plugin, with libjpeg and others behind them.
class AppStyle final : public QProxyStyle {
  public:
    AppStyle() = default;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace platform
