#include "platform/AppIcon.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

QImage clockIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    painter.translate(s / 2, s / 2);
    const double radius = s / 2 - std::max(1.0, s / 32);
    const double rim = std::max(1.0, s / 16);

    painter.setPen(QPen(Qt::black, rim));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(0, 0), radius - rim / 2, radius - rim / 2);

    // Hour marks; at small sizes only the four main ones stay readable.
    const int marks = size < 24 ? 4 : 12;
    for (int i = 0; i < marks; ++i) {
        const double angle = 2 * std::numbers::pi * i / marks;
        const double outer = radius - rim * 1.5;
        const double inner = outer - std::max(1.5, s / 10);
        painter.setPen(QPen(Qt::black, std::max(1.0, s / 24), Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
                         QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
    }

    const auto hand = [&](double turns, double length, double width, const QColor& colour) {
        const double angle = 2 * std::numbers::pi * turns;
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 0), QPointF(std::sin(angle) * length, -std::cos(angle) * length));
    };
    // Ten past ten, the face clocks show in catalogues: both hands clear of each other.
    hand(10.0 / 12 + 10.0 / 720, radius * 0.50, std::max(1.5, s / 12), Qt::black);
    hand(10.0 / 60, radius * 0.72, std::max(1.2, s / 16), Qt::black);
    hand(35.0 / 60, radius * 0.80, std::max(1.0, s / 40), QColor(220, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 0, 0));
    painter.drawEllipse(QPointF(0, 0), std::max(1.0, s / 20), std::max(1.0, s / 20));
    return image;
}

namespace {

// Draws the clock at exactly the size asked for. On a scaled screen Qt asks for each offered size times the
// device pixel ratio (the window icon, the notification area's slot); a set of stored pictures would hand
// back the nearest one, shrunk, or the largest one too small, and the icon would blur or shrink.
class ClockIconEngine final : public QIconEngine {
  public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QImage image = clockIconImage(std::max(1, static_cast<int>(std::lround(side * ratio))));
        image.setDevicePixelRatio(ratio);
        painter->drawImage(QRectF(rect.x() + (rect.width() - side) / 2.0,
                                  rect.y() + (rect.height() - side) / 2.0, side, side),
                           image);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return side > 0 ? QPixmap::fromImage(clockIconImage(side)) : QPixmap();
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        // The size is in device pixels already.
        return pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The title bar's, the task bar's, the notification area's and the task switcher's sizes.
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QString key() const override { return QStringLiteral("zorvo-clock"); }
    QIconEngine* clone() const override { return new ClockIconEngine; }
};

} // namespace

const QIcon& appIcon() {
    static const QIcon icon(new ClockIconEngine);
    return icon;
}

} // namespace platform
