#pragma once

#include <functional>
#include <string>

namespace platform {

// Keeps the computer from suspending while held, tells when the computer has woken from a suspend, and
// tells whether its lid is shut.
class SleepInhibitor {
  public:
    // What each lock keeps from happening. Each is held and released on its own.
    enum class Lock {
        // Suspend and hibernation, and the screen's blanking when the user is idle.
        SleepAndIdle,
        // Suspend and hibernation.
        Sleep,
        // The system's own handling of the lid switch, which by default ignores the two locks above: with
        // the lid shut, the computer suspends whatever else is held.
        LidSwitch,
    };
    static constexpr int LockCount = 3;

    // Why a lock is held, as the system lists it, and what the user loses when it cannot be held.
    struct Reason {
        std::string why;
        std::string lostWithout;
    };

    virtual ~SleepInhibitor() = default;
    // Asks for the lock and returns at once; the lock is asked for again until it is held or refused for
    // good. Holding again while held changes nothing.
    virtual void hold(Lock lock, const Reason& reason) = 0;
    // Lets the computer sleep again as far as this lock goes. Nothing happens when it is not held.
    virtual void release(Lock lock) = 0;
    // While watching, `onResume` runs each time the computer has come back from a suspend or a hibernation.
    virtual void watchResume(bool watch) = 0;
    // While watching, `onLidChanged` runs with whether the lid is shut: once when that is first known, then
    // at each change. A computer without a lid reports an open one.
    virtual void watchLid(bool watch) = 0;

    std::function<void()> onResume;
    std::function<void(bool shut)> onLidChanged;
};

} // namespace platform
