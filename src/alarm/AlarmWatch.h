#pragma once

#include "platform/runtime/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Scheduler;
class SleepInhibitor;
class Timer;
class WakeLauncher;
} // namespace platform

namespace app {

// The night's rules, without a window: the arming, the computer's wake-up for the moment, the wake from a
// suspend, and the locks that keep the computer awake from that wake-up until the ring is stopped. The
// window tells it what the user did and asks it what to do at each check; it says when a check is due at
// once (a wake, the moment's first second).
class AlarmWatch {
  public:
    // What a check of the alarm moment asks of the window.
    enum class Decision {
        // Not armed, or no moment to check.
        Nothing,
        // The moment is ahead (or this very second): wait.
        MomentAhead,
        // Ring now, and disarm: the moment has just passed, or the wall clock jumped over it.
        RingNow,
        // The moment passed without a ring of this arming: nothing will ring.
        Passed,
    };

    // A wake from a suspend up to this long before the moment counts as the wake-up for the alarm (the
    // wake-up comes 30 s before it), so a slow resume still does.
    static constexpr std::int64_t WakeUpLeadSeconds = 60;
    // A shut lid is kept from suspending the computer for at most this long into a ring: a ring nobody
    // stops in a quarter of an hour has nobody to hear it, and a laptop left to ring in a bag would run
    // hot and flat. After that the computer sleeps as its user set it up, and the ring goes on when it
    // wakes.
    static constexpr int LidHoldMs = 15 * 60 * 1000;
    // How long before the ring the window prepares its sound, so that the device is open for the ring's
    // first sample. A check is due then and at the ring's instant, whatever the pace of the window's own
    // checks (20 s apart while it is minimised).
    static constexpr std::int64_t PrepareSoundMs = 2000;

    AlarmWatch(platform::Clock& clock, platform::Scheduler& scheduler, platform::WakeLauncher& wakeUp,
               platform::SleepInhibitor& sleepInhibitor);
    ~AlarmWatch();
    AlarmWatch(const AlarmWatch&) = delete;
    AlarmWatch& operator=(const AlarmWatch&) = delete;

    // The user armed or disarmed the alarm ("Alarm On").
    void setArmed(bool armed);
    bool armed() const { return m_armed; }
    // Checks the alarm moment as the window shows it now (none when it cannot be read), keeps the
    // computer's wake-up on it, and says what the window must do. A ring disarms.
    Decision check(const std::optional<platform::DateTime>& moment);

    // The window began ringing, or the ring was stopped (Stop, the end of a countdown's ring).
    void ringStarted();
    void ringStopped();
    // The window closes: every lock and the wake-up end.
    void close();

    // A check is due now: the computer woke, or the moment's first second has come.
    std::function<void()> onCheckDue;

  private:
    void wokeUp();
    // Keeps a check due at the next of the moment's two instants still ahead: the sound's preparing and the
    // ring. A check more than a minute ahead is left to the window's own.
    void scheduleCheck(const platform::DateTime& moment);
    void holdNight();
    void endNight();
    void lidChanged(bool shut);
    void releaseLid();
    void startLidLimit();

    platform::Clock& m_clock;
    platform::WakeLauncher& m_wakeUp;
    platform::SleepInhibitor& m_sleepInhibitor;
    // Checks when the sound is to be prepared and at the moment's first second, so a minimised window
    // prepares its sound and rings on time, not at its next slow check (`m_momentCheckAt`, in wall-clock
    // milliseconds, while it runs).
    std::unique_ptr<platform::Timer> m_momentCheck;
    std::int64_t m_momentCheckAt = 0;
    // Ends the shut lid's lock a while into an unanswered ring.
    std::unique_ptr<platform::Timer> m_lidLimit;

    bool m_armed = false;
    bool m_ringing = false;
    // The alarm moment as the last check of this arming saw it still ahead. A check that finds the same
    // moment passed by any amount rings: the wall clock jumped over it (a suspend, a clock step, a
    // daylight-saving gap).
    std::optional<platform::DateTime> m_momentAhead;
    // From a wake-up shortly before the moment until the ring ends: the computer is kept awake.
    bool m_night = false;
    // The lid was seen open during this night, or its time ran out: a later close is the user's to handle.
    bool m_lidLeftToUser = false;
};

} // namespace app
