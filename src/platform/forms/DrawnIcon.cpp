#include "platform/forms/DrawnIcon.h"

#include "platform/forms/ControlStyle.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QPen outlinePen(const Disc& disc) {
    return disc.outline ? QPen(toQColor(*disc.outline), disc.outlineWidth) : QPen(Qt::NoPen);
}

QBrush fillBrush(const Disc& disc) {
    return disc.fill ? QBrush(toQColor(*disc.fill)) : QBrush(Qt::NoBrush);
}

} // namespace

QImage drawnImage(DrawingForSize draw, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size / 2.0, size / 2.0);
    for (const auto& shape : draw(size)) {
        if (const auto* disc = std::get_if<Disc>(&shape)) {
            painter.setPen(outlinePen(*disc));
            painter.setBrush(fillBrush(*disc));
            painter.drawEllipse(QPointF(disc->centre.x, disc->centre.y), disc->radius, disc->radius);
        } else if (const auto* stroke = std::get_if<Stroke>(&shape)) {
            painter.setPen(QPen(toQColor(stroke->colour), stroke->width, Qt::SolidLine,
                                stroke->roundEnds ? Qt::RoundCap : Qt::FlatCap));
            painter.drawLine(QPointF(stroke->from.x, stroke->from.y), QPointF(stroke->to.x, stroke->to.y));
        }
    }
    return image;
}

namespace {

// Draws the picture at exactly the size asked for. On a scaled screen Qt asks for each offered size times the
// device pixel ratio (the window icon, the notification area's slot); a set of stored pictures would hand
// back the nearest one, shrunk, or the largest one too small, and the icon would blur or shrink.
class DrawnIconEngine final : public QIconEngine {
  public:
    explicit DrawnIconEngine(DrawingForSize draw) : m_draw(draw) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        QImage image = drawnImage(m_draw, std::max(1, static_cast<int>(std::lround(side * ratio))));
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
        return side > 0 ? QPixmap::fromImage(drawnImage(m_draw, side)) : QPixmap();
    }
    // Every picture Qt asks for at a device pixel ratio (the window icon, the notification area's pictures)
    // comes through here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // The size is in logical pixels since Qt 6.8, and the ratio comes alone.
        return pixmap(size * scale, mode, state);
#else
        // Before Qt 6.8 the size arrives already multiplied by the ratio.
        Q_UNUSED(scale);
        return pixmap(size, mode, state);
#endif
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The title bar's, the task bar's, the notification area's and the task switcher's sizes.
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    QString key() const override {
        // The kind of engine, as Qt's icon loader names engines.
        return QStringLiteral("drawn");
    }
    QIconEngine* clone() const override {
        // Qt copies an icon's engine when a copy of the icon is changed.
        return new DrawnIconEngine(m_draw);
    }

  private:
    DrawingForSize m_draw;
};

} // namespace

QIcon drawnIcon(DrawingForSize draw) {
    return QIcon(new DrawnIconEngine(draw));
}

} // namespace platform
