#include "platform/AppStyle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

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

    // The icon on one of the calendar's month buttons, at 16 by 16 device-independent pixels.
    static QImage monthArrow(const QCalendarWidget& calendar, const char* button, double pixelRatio) {
        const auto* tool = calendar.findChild<QToolButton*>(button);
        if (!tool)
            return {};
        return tool->icon()
            .pixmap(QSize(16, 16), pixelRatio)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    struct Ink {
        int red = 0;      // pixels of the theme's red
        int dark = 0;     // opaque dark pixels: the arrow
        int leftDark = 0; // of those, in the left half
        bool clearCorners = true;
    };
    static Ink inkOf(const QImage& image) {
        Ink ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                if (colour.alpha() > 200 && colour.red() > 200 && colour.green() < 60)
                    ++ink.red;
                if (colour.alpha() > 200 && colour.lightness() < 80) {
                    ++ink.dark;
                    if (x < image.width() / 2)
                        ++ink.leftDark;
                }
            }
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                    QPoint(image.width() - 1, image.height() - 1)})
            ink.clearCorners = ink.clearCorners && image.pixelColor(corner).alpha() == 0;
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
    QCalendarWidget calendar;
    EXPECT_GT(inkOf(monthArrow(calendar, "qt_calendar_prevmonth", 1)).red, 100);
}

TEST_F(RedArrowTheme, TheAppStyleDrawsTheCalendarArrowsWithoutTheTheme) {
    QApplication::setStyle(new AppStyle);
    QCalendarWidget calendar;
    struct Case {
        const char* button;
        double pixelRatio;
        bool pointsLeft;
    };
    for (const Case& test :
         {Case{"qt_calendar_prevmonth", 1, true}, Case{"qt_calendar_nextmonth", 1, false},
          Case{"qt_calendar_prevmonth", 2, true}, Case{"qt_calendar_nextmonth", 2, false}}) {
        SCOPED_TRACE(std::string(test.button) + " at a pixel ratio of " + std::to_string(test.pixelRatio));
        const QImage image = monthArrow(calendar, test.button, test.pixelRatio);
        ASSERT_EQ(image.size(), QSize(16, 16) * test.pixelRatio); // drawn at the screen's own resolution
        const Ink ink = inkOf(image);
        EXPECT_EQ(ink.red, 0);
        EXPECT_TRUE(ink.clearCorners);
        // A triangle over most of the icon, its broad side away from where it points.
        EXPECT_GT(ink.dark, image.width() * image.height() / 6);
        if (test.pointsLeft)
            EXPECT_LT(ink.leftDark * 2, ink.dark);
        else
            EXPECT_GT(ink.leftDark * 2, ink.dark);
    }
}

} // namespace
