#include "platform/forms/AppIcon.h"

#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// A direction on the face, x to the right and y downwards, as a unit vector. The face's angles are fixed,
// so their directions are worked out when the program is built: the maths library's sine and cosine
// would page in its tables, a few hundred kilobytes, at every start for the icon alone.
struct Direction {
    double x;
    double y;
};

constexpr Direction clockwise(double turns) {
    // Brought into [-1/2, 1/2) of a turn, the Taylor series has converged to a double's precision well
    // before its thirtieth term.
    while (turns >= 0.5)
        turns -= 1;
    while (turns < -0.5)
        turns += 1;
    const double angle = 2 * std::numbers::pi * turns;
    double sine = 0;
    double cosine = 0;
    double term = 1; // angle^n / n!
    for (int n = 0; n < 30; ++n) {
        const double signedTerm = (n / 2) % 2 == 0 ? term : -term;
        (n % 2 == 0 ? cosine : sine) += signedTerm;
        term = term * angle / (n + 1);
    }
    // Twelve o'clock is straight up, and the angle grows clockwise.
    return {sine, -cosine};
}

constexpr std::array<Direction, 12> HourMarks = [] {
    std::array<Direction, 12> marks{};
    for (int i = 0; i < 12; ++i)
        marks[static_cast<std::size_t>(i)] = clockwise(i / 12.0);
    return marks;
}();

// Ten past ten, the face clocks show in catalogues: both hands clear of each other.
constexpr Direction HourHand = clockwise(10.0 / 12 + 10.0 / 720);
constexpr Direction MinuteHand = clockwise(10.0 / 60);
constexpr Direction SecondHand = clockwise(35.0 / 60);

} // namespace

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
    const std::size_t step = size < 24 ? 3 : 1;
    for (std::size_t i = 0; i < HourMarks.size(); i += step) {
        const Direction mark = HourMarks[i];
        const double outer = radius - rim * 1.5;
        const double inner = outer - std::max(1.5, s / 10);
        painter.setPen(QPen(Qt::black, std::max(1.0, s / 24), Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(mark.x * inner, mark.y * inner), QPointF(mark.x * outer, mark.y * outer));
    }

    const auto hand = [&](Direction direction, double length, double width, const QColor& colour) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 0), QPointF(direction.x * length, direction.y * length));
    };
    hand(HourHand, radius * 0.50, std::max(1.5, s / 12), Qt::black);
    hand(MinuteHand, radius * 0.72, std::max(1.2, s / 16), Qt::black);
    hand(SecondHand, radius * 0.80, std::max(1.0, s / 40), QColor(220, 0, 0));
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
        return QStringLiteral("zorvo-clock");
    }
    QIconEngine* clone() const override {
        return new ClockIconEngine;
    }
};

} // namespace

const QIcon& appIcon() {
    static const QIcon icon(new ClockIconEngine);
    return icon;
}

} // namespace platform
