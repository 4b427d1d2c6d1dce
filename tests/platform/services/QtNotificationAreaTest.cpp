#include "platform/services/QtNotificationArea.h"

#include <gtest/gtest.h>

// The offscreen platform has no notification area: the icon is refused, so the main window falls back to
// minimising to the taskbar. What a real tray does is checked end to end under a window manager.
TEST(QtNotificationArea, WithoutATrayTheIconIsRefusedAndNothingIsShown) {
    platform::QtNotificationArea area{QIcon()};
    if (area.available())
        GTEST_SKIP() << "this session has a notification area";
    int messages = 0;
    area.onMessage = [&](platform::TrayMessage) { ++messages; };
    area.remove();
    EXPECT_FALSE(area.add("Zorvo's Alarm"));
    EXPECT_FALSE(area.shown());
    area.remove();
    EXPECT_FALSE(area.shown());
    EXPECT_EQ(messages, 0);
}
