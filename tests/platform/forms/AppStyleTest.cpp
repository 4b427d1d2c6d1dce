#include "platform/forms/AppStyle.h"
#include "platform/forms/MonthCalendar.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace platform;

namespace {

// An icon theme whose "go-previous" and "go-next" are plain red squares, made the application's theme for
// the test's life; the previous theme and style come back afterwards.
class RedArrowTheme : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        QDir root(m_folder.path());
        ASSERT_TRUE(root.mkpath("red/16x16"));
        QFile index(root.filePath("red/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=red\nDirectories=16x16\n\n[16x16]\nSize=16\nType=Fixed\n");
        index.close();
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        for (const char* name : {"go-previous", "go-next"})
            ASSERT_TRUE(red.save(root.filePath(QString("red/16x16/%1.png").arg(name))));

        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        m_styleName = QApplication::style()->name();
        QIcon::setThemeSearchPaths({m_folder.path()});
        QIcon::setThemeName("red");
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

    // The month calendar's title row as drawn at a device pixel ratio, cut to the outer eighth on one
    // side, where the arrow that turns the month lies (the title's text is centred between them).
    static QImage monthArrow(bool previous, double pixelRatio) {
        QWidget window;
        ControlSpec design;
        design.name = "Calendar";
        design.kind = ControlKind::MonthCalendar;
        design.width = 3735;
        design.height = 2295;
        MonthCalendar calendar(&window, design);
        QWidget* view = calendar.widget();
        QImage picture(view->size() * pixelRatio, QImage::Format_ARGB32);
        picture.setDevicePixelRatio(pixelRatio);
        picture.fill(Qt::white);
        view->render(&picture);
        const int side = view->width() / 8;
        const QRect arrow(previous ? 0 : view->width() - side, 0, side, 20);
        QImage part = picture.copy(QRect(arrow.topLeft() * pixelRatio, arrow.size() * pixelRatio));
        return part.convertToFormat(QImage::Format_ARGB32);
    }

    struct Ink {
        int red = 0;      // pixels of the theme's red
        int dark = 0;     // opaque dark pixels: the arrow
        int leftDark = 0; // of those, in the left half of the box they fill
    };
    static Ink inkOf(const QImage& image) {
        Ink ink;
        const auto isDark = [&](int x, int y) {
            const QColor colour = image.pixelColor(x, y);
            return colour.alpha() > 200 && colour.lightness() < 80;
        };
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (colour.alpha() > 200 && colour.red() > 200 && colour.green() < 60)
                    ++ink.red;
                if (isDark(x, y)) {
                    ++ink.dark;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        for (int y = 0; y < image.height(); ++y)
            for (int x = left; x < (left + right + 1) / 2; ++x)
                ink.leftDark += isDark(x, y);
        return ink;
    }

    QTemporaryDir m_folder;
    QStringList m_searchPaths;
    QString m_themeName;
    QString m_styleName;
};

TEST_F(RedArrowTheme, WithoutTheAppStyleTheCalendarTakesItsArrowsFromTheTheme) {
    // Shows that the fixture is what a plain style reads, so the next test can tell the difference.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    EXPECT_GT(inkOf(monthArrow(true, 1)).red, 20);
}

TEST_F(RedArrowTheme, TheAppStyleDrawsTheCalendarArrowsWithoutTheTheme) {
    QApplication::setStyle(new AppStyle);
    struct Case {
        bool previous;
        double pixelRatio;
    };
    for (const Case& test : {Case{true, 1}, Case{false, 1}, Case{true, 2}, Case{false, 2}}) {
        SCOPED_TRACE(std::string(test.previous ? "previous" : "next") + " month at a pixel ratio of " +
                     std::to_string(test.pixelRatio));
        const QImage image = monthArrow(test.previous, test.pixelRatio);
        const Ink ink = inkOf(image);
        EXPECT_EQ(ink.red, 0);
        // A triangle, its broad side away from where it points.
        EXPECT_GT(ink.dark, 10 * test.pixelRatio * test.pixelRatio);
        if (test.previous)
            EXPECT_LT(ink.leftDark * 2, ink.dark);
        else
            EXPECT_GT(ink.leftDark * 2, ink.dark);
    }
}

} // namespace
