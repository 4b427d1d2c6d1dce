#include "platform/forms/AppStyle.h"

#include <QGroupBox>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <algorithm>

namespace platform {

namespace {

// A filled triangle pointing left or right, as the classic month calendar's arrows were, drawn at whatever
// size it is asked for; QIcon asks for the size in device pixels, so the arrow stays crisp on a scaled
// screen.
class ArrowIconEngine final : public QIconEngine {
  public:
    explicit ArrowIconEngine(Qt::ArrowType direction) : m_direction(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette;
        const QColor colour = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                            QPalette::WindowText);
        // Most of the height, pointing across a little more than half the width, centred.
        const QRectF box = QRectF(rect).adjusted(rect.width() * 0.2, rect.height() * 0.1, -rect.width() * 0.2,
                                                 -rect.height() * 0.1);
        const QPointF tip = m_direction == Qt::LeftArrow ? QPointF(box.left(), box.center().y())
                                                         : QPointF(box.right(), box.center().y());
        const double back = m_direction == Qt::LeftArrow ? box.right() : box.left();
        const QPointF triangle[] = {tip, QPointF(back, box.top()), QPointF(back, box.bottom())};
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawPolygon(triangle, 3);
        painter->restore();
    }

    // QIconEngine's own pixmap leaves the background as it finds it.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ArrowIconEngine(m_direction); }

  private:
    Qt::ArrowType m_direction;
};

} // namespace

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    switch (icon) {
    case SP_ArrowLeft:
        return QIcon(new ArrowIconEngine(Qt::LeftArrow));
    case SP_ArrowRight:
        return QIcon(new ArrowIconEngine(Qt::RightArrow));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}

} // namespace platform

namespace platform {

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Where Fusion puts it, below the title, as a thin rounded line a shade darker than the window around
    // a face a touch darker than the window, as Fusion's picture has them.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool titled = !box || box->isCheckable() || !box->title().isEmpty();
    const int topMargin =
        titled ? std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) + 4 : 0;
    const QColor window = option->palette.window().color();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(window.darker(108), 1));
    painter->setBrush(window.darker(101));
    painter->drawRoundedRect(QRectF(option->rect.adjusted(0, topMargin, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5),
                             2, 2);
    painter->restore();
}

} // namespace platform
