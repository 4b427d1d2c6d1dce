#include "desktop/AppIcon.h"
#include "platform/forms/DrawnIcon.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QIcon& appIcon() {
    static const QIcon icon = platform::drawnIcon(app::appIcon);
    return icon;
}

QImage clockIconImage(int size) {
    return platform::drawnImage(app::appIcon, size);
}

QImage asArgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What the user sees in the title bar and the tray: a round white face, with a red second hand, on a
// transparent ground.
TEST(AppIconTest, IsARoundWhiteFaceOnATransparentGround) {
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage image = appIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
        // Between the centre and the rim at half past four, away from hands and marks, the face is white.
        const QRgb face = image.pixel(size / 2 + size / 5, size / 2 + size / 5);
        EXPECT_GT(qRed(face), 200);
        EXPECT_GT(qGreen(face), 200);
        EXPECT_GT(qBlue(face), 200);
        bool red = false;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb p = image.pixel(x, y);
                red = red || (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80 && qAlpha(p) > 200);
            }
        EXPECT_TRUE(red) << "the second hand is red";
    }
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
