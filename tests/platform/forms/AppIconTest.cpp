#include "platform/forms/AppIcon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using platform::appIcon;
using platform::clockIconImage;

QImage asArgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The sizes a window manager is offered at a device pixel ratio of 1: the title bar's, the task bar's, the
// tray's and the task switcher's.
TEST(AppIconTest, OffersTheDesktopsUsualSizes) {
    const QList<QSize> expected{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    EXPECT_EQ(appIcon().availableSizes(), expected);
}

// On a screen scaled by 2 (or 1.5) Qt asks for each size times the ratio; the picture must be drawn at that
// size, not the nearest stored picture enlarged, shrunk or handed back too small.
struct ScaledCase {
    int size;
    double ratio;
    int devicePixels;
};

void PrintTo(const ScaledCase& c, std::ostream* out) {
    *out << c.size << " px at a ratio of " << c.ratio;
}

class AppIconScaledTest : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(AppIconScaledTest, IsDrawnAtTheDevicePixelSize) {
    const ScaledCase c = GetParam();
    const QPixmap pixmap = appIcon().pixmap(QSize(c.size, c.size), c.ratio);
    ASSERT_EQ(pixmap.width(), c.devicePixels);
    ASSERT_EQ(pixmap.height(), c.devicePixels);
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
    EXPECT_TRUE(asArgb(pixmap.toImage()) == asArgb(clockIconImage(c.devicePixels)))
        << "not the picture drawn at " << c.devicePixels << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Ratios, AppIconScaledTest,
                         ::testing::Values(ScaledCase{16, 1.0, 16}, ScaledCase{64, 1.0, 64},
                                           ScaledCase{16, 2.0, 32}, ScaledCase{22, 2.0, 44},
                                           ScaledCase{48, 2.0, 96}, ScaledCase{64, 2.0, 128},
                                           ScaledCase{32, 1.5, 48}));

// The notification area paints the icon into its slot on a surface of the screen's ratio: a 12-pixel slot
// at a ratio of 2 gets the 24-pixel picture, pixel for pixel.
TEST(AppIconTest, PaintsIntoAScaledSurfaceAtItsDevicePixels) {
    QImage surface(24, 24, QImage::Format_ARGB32_Premultiplied);
    surface.setDevicePixelRatio(2.0);
    surface.fill(Qt::transparent);
    {
        QPainter painter(&surface);
        appIcon().paint(&painter, QRect(0, 0, 12, 12));
    }
    surface.setDevicePixelRatio(1.0);
    EXPECT_TRUE(surface == asArgb(clockIconImage(24))) << "not the picture drawn at 24 pixels";
}

} // namespace
