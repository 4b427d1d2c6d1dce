#include "MainFormHarness.h"
#include "TzGuard.h"

#include "platform/forms/Button.h"

#include <QCoreApplication>
#include <QPixmapCache>
#include <gtest/gtest.h>

#include <malloc.h>

using platform::DateTime;
using testing_support::MainFormHarness;

namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

int64_t wallMs(MainFormHarness& h) {
    return h.time.clock.wallMilliseconds();
}

} // namespace

// A week of virtual time: every day an alarm is armed and rings, a countdown runs to its end and
// another is halted, the window goes to the tray and back. Every ring must come on time, the clock
// display must match the clock, and the heap must not grow from one day to the next.
TEST(Soak, AWeekOfAlarmsAndCountdownsNeitherDriftsNorGrows) {
    const int days = std::getenv("SOAK_DAYS") ? std::atoi(std::getenv("SOAK_DAYS")) : 7;
    // A week across Berlin's change to summer time, on the night of 29 March.
    testing_support::TzGuard zone("Europe/Berlin");
    MainFormHarness h(DateTime::fromFields(2026, 3, 23, 6, 0, 0));
    h.start();
    std::vector<size_t> heapAtDayEnd;
    for (int day = 0; day < days; ++day) {
        SCOPED_TRACE(day);
        const DateTime morning = DateTime::fromFields(2026, 3, 23, 7, 30).addHours(24 * day);
        h.setAlarm(morning);
        h.setAlarmOn(1);
        h.time.advanceTo(morning);
        const size_t callsBefore = h.sound.calls.size();
        while (h.sound.calls.size() == callsBefore && wallMs(h) < morning.epochSeconds() * 1000 + 5000)
            h.time.advance(10);
        const int64_t late = wallMs(h) - morning.epochSeconds() * 1000;
        ASSERT_GE(late, 1000);
        ASSERT_LE(late, 1200);
        h.time.advance(3000);
        h.click("Command1");
        ASSERT_TRUE(h.window().visible());
        EXPECT_EQ(h.caption("TimeNow"), platform::dateTimeText(h.time.clock.now()));

        // A countdown of 90 s rings at the first tick after its end, with no drift over the week.
        h.setText("StopTimeTxt", "90");
        h.click("Command2");
        const int64_t started = wallMs(h);
        const size_t beforeCountdown = h.sound.calls.size();
        while (h.sound.calls.size() == beforeCountdown && wallMs(h) < started + 95000)
            h.time.advance(100);
        ASSERT_GT(wallMs(h) - started, 90000);
        ASSERT_LE(wallMs(h) - started, 90100);
        h.click("Command1");

        // A countdown halted half-way keeps its time left.
        h.setText("StopTimeTxt", "60");
        h.click("Command2");
        h.time.advance(30000);
        h.click("Command3");
        ASSERT_EQ(h.text("StopTimeTxt"), "30");

        // The day on the desktop, the night in the tray, then back for the next morning.
        h.time.advanceTo(morning.addHours(12));
        EXPECT_EQ(h.caption("TimeNow"), platform::dateTimeText(h.time.clock.now()));
        h.window().setWindowState(platform::WindowState::Minimized);
        h.time.advanceTo(morning.addHours(23));
        h.notificationArea.send(platform::TrayMessage::LeftPress);
        ASSERT_EQ(h.window().windowState(), platform::WindowState::Normal);
        ASSERT_FALSE(h.notificationArea.shown());
        // The real program runs an event loop between ticks; let the posted paint and layout events run.
        // The style's pixmap cache is Qt's, bounded by its own limit, and is left out of the count.
        QCoreApplication::processEvents();
        QPixmapCache::clear();
        h.sound.calls.clear();
        h.sound.calls.shrink_to_fit();
        heapAtDayEnd.push_back(heapInUse());
    }
    // Allow for the allocator settling in on the first day; afterwards the heap stays put.
    if (heapAtDayEnd.size() >= 3) {
        EXPECT_LE(heapAtDayEnd.back(), heapAtDayEnd[1] + 64 * 1024)
            << "heap after day 2: " << heapAtDayEnd[1] << ", after the last day: " << heapAtDayEnd.back();
    }
}
