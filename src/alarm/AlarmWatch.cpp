#include "alarm/AlarmWatch.h"

#include "platform/forms/Timer.h"
#include "platform/services/Clock.h"
#include "platform/services/SleepInhibitor.h"
#include "platform/services/WakeLauncher.h"

#include <algorithm>
#include <utility>

namespace app {

using platform::DateTime;
using Lock = platform::SleepInhibitor::Lock;

namespace {

const platform::SleepInhibitor::Reason AwakeForTheAlarm{
    "The alarm rings in a moment", "cannot keep the computer awake until the alarm rings"};
const platform::SleepInhibitor::Reason LidShutForTheAlarm{
    "The alarm rings with the lid shut", "cannot keep the computer awake with its lid shut for the alarm"};
const platform::SleepInhibitor::Reason Ringing{"The alarm is ringing",
                                               "cannot keep the computer awake while the alarm rings"};

} // namespace

AlarmWatch::AlarmWatch(platform::Clock& clock, platform::Scheduler& scheduler, platform::WakeLauncher& wakeUp,
                       platform::SleepInhibitor& sleepInhibitor)
    : m_clock(clock), m_wakeUp(wakeUp), m_sleepInhibitor(sleepInhibitor),
      m_momentCheck(std::make_unique<platform::Timer>(scheduler, 0, false)),
      m_lidLimit(std::make_unique<platform::Timer>(scheduler, LidHoldMs, false)) {
    m_momentCheck->onTimer = [this] {
        m_momentCheck->setEnabled(false);
        if (m_armed && onCheckDue)
            onCheckDue();
    };
    m_lidLimit->onTimer = [this] {
        m_lidLimit->setEnabled(false);
        m_lidLeftToUser = true;
        releaseLid();
    };
    m_sleepInhibitor.onResume = [this] { wokeUp(); };
    m_sleepInhibitor.onLidChanged = [this](bool shut) { lidChanged(shut); };
    m_wakeUp.onWakeUp = [this] { wokeUp(); };
}

AlarmWatch::~AlarmWatch() {
    m_sleepInhibitor.onResume = nullptr;
    m_sleepInhibitor.onLidChanged = nullptr;
    m_wakeUp.onWakeUp = nullptr;
}

void AlarmWatch::setArmed(bool armed) {
    m_momentAhead.reset();
    m_armed = armed;
    if (armed)
        return;
    m_wakeUp.disarm();
    m_sleepInhibitor.watchResume(false);
    // The check that rings also disarms; the night's locks then stay until the ring ends.
    if (!m_ringing)
        endNight();
}

// Rings once when the moment has passed by 1 to 59 whole seconds. It also rings when the moment was still
// ahead at an earlier check of this arming and has now passed by more: the wall clock jumped over it. An
// arming whose moment was never seen ahead (armed late, or moved into the past) does not ring.
AlarmWatch::Decision AlarmWatch::check(const std::optional<DateTime>& moment) {
    if (!m_armed || !moment)
        return Decision::Nothing;
    const std::int64_t span = platform::secondsBetween(m_clock.now(), *moment);
    const bool jumpedOver = span <= -60 && m_momentAhead == *moment;
    if ((span < 0 && span > -60) || jumpedOver) {
        m_momentAhead.reset();
        m_armed = false;
        m_wakeUp.disarm();
        m_sleepInhibitor.watchResume(false);
        return Decision::RingNow;
    }
    if (span >= 0) {
        if (span == 0) {
            scheduleCheck(*moment);
            return Decision::MomentAhead;
        }
        // The check sees every change of the moment while armed, so it keeps the wake-up on the moment.
        m_momentAhead = *moment;
        m_wakeUp.arm(m_clock.systemTimeOf(*moment));
        m_sleepInhibitor.watchResume(true);
        // A moment moved away, or a wall clock set back, is no longer the one woken for.
        if (span > WakeUpLeadSeconds)
            endNight();
        scheduleCheck(*moment);
        return Decision::MomentAhead;
    }
    m_momentAhead.reset();
    m_wakeUp.disarm();
    m_sleepInhibitor.watchResume(false);
    endNight();
    return Decision::Passed;
}

// The computer woke from a suspend, or the wake-up time shortly before the moment came. Qt's timers do not
// count the time asleep, so the check runs at once: a moment passed in the sleep rings now. A moment just
// ahead is the one the computer woke for: the night's locks keep it awake until the ring ends, and a check
// at the moment's first second rings on time even when the window is minimised.
void AlarmWatch::wokeUp() {
    if (!m_armed)
        return;
    if (onCheckDue)
        onCheckDue();
    if (m_ringing) {
        holdNight();
        return;
    }
    if (!m_momentAhead)
        return;
    const std::int64_t span = platform::secondsBetween(m_clock.now(), *m_momentAhead);
    if (span <= 0 || span > WakeUpLeadSeconds)
        return;
    holdNight();
    scheduleCheck(*m_momentAhead);
}

void AlarmWatch::scheduleCheck(const DateTime& moment) {
    // The clock reads whole seconds, so the present instant lies up to a second past `nowMs`.
    const std::int64_t nowMs = m_clock.now().epochSeconds() * 1000;
    const std::int64_t ringMs = (moment.epochSeconds() + 1) * 1000;
    const std::int64_t dueMs = ringMs - PrepareSoundMs > nowMs ? ringMs - PrepareSoundMs : ringMs;
    const std::int64_t left = dueMs - nowMs;
    if (left <= 0 || left > WakeUpLeadSeconds * 1000) {
        m_momentCheck->setEnabled(false);
        return;
    }
    if (m_momentCheck->enabled() && m_momentCheckAt == dueMs)
        return;
    m_momentCheckAt = dueMs;
    // Woken within the last second before the instant, the checks then come every 200 ms, as a shown
    // window's do, until one reads the instant's second. A check that came early, as the system's timers
    // may, asks again for the rest.
    m_momentCheck->setEnabled(false);
    m_momentCheck->setInterval(
        static_cast<int>(left > 1000 ? left - 1000 : std::min<std::int64_t>(left, 200)));
    m_momentCheck->setEnabled(true);
}

// The computer stays awake from the wake-up until the ring ends. With its lid shut, the system's own lid
// handling would suspend it again once its hold-off after the wake has passed, whatever else is held, so
// the lid's state is watched too.
void AlarmWatch::holdNight() {
    m_sleepInhibitor.hold(Lock::Sleep, AwakeForTheAlarm);
    if (m_night)
        return;
    m_night = true;
    m_lidLeftToUser = false;
    m_sleepInhibitor.watchLid(true);
    if (m_ringing)
        startLidLimit();
}

// Only a lid that has stayed shut since the wake-up is held shut: a lid the user opens and closes again
// does what the user set it up to do.
void AlarmWatch::lidChanged(bool shut) {
    if (!m_night || m_lidLeftToUser)
        return;
    if (shut) {
        m_sleepInhibitor.hold(Lock::LidSwitch, LidShutForTheAlarm);
        return;
    }
    m_lidLeftToUser = true;
    releaseLid();
}

void AlarmWatch::releaseLid() {
    m_sleepInhibitor.release(Lock::LidSwitch);
    m_sleepInhibitor.watchLid(false);
}

void AlarmWatch::startLidLimit() {
    if (!m_lidLimit->enabled())
        m_lidLimit->setEnabled(true);
}

// The night's locks are let go once: the checks that follow a moment moved away call this every time.
void AlarmWatch::endNight() {
    m_momentCheck->setEnabled(false);
    if (!std::exchange(m_night, false))
        return;
    m_lidLimit->setEnabled(false);
    m_sleepInhibitor.release(Lock::Sleep);
    releaseLid();
}

void AlarmWatch::ringStarted() {
    m_ringing = true;
    m_sleepInhibitor.hold(Lock::SleepAndIdle, Ringing);
    if (m_night)
        startLidLimit();
}

void AlarmWatch::ringStopped() {
    m_ringing = false;
    m_lidLimit->setEnabled(false);
    m_sleepInhibitor.release(Lock::SleepAndIdle);
    // A ring that is not the alarm's own (the "Ring Now" button, the countdown) leaves an alarm still
    // ahead with its wake-up.
    if (!m_momentAhead)
        endNight();
}

void AlarmWatch::close() {
    m_armed = false;
    m_momentAhead.reset();
    m_ringing = false;
    m_sleepInhibitor.release(Lock::SleepAndIdle);
    endNight();
    m_sleepInhibitor.watchResume(false);
    m_wakeUp.disarm();
}

} // namespace app
