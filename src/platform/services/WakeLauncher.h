#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QProcess;

namespace platform {

// Keeps the computer's wake-up alarm set shortly before a moment, so that a suspended computer wakes in
// time for it.
class WakeLauncher {
  public:
    virtual ~WakeLauncher() = default;
    // Wakes the computer 30 s before `moment` (a point on the system clock: seconds since 1970 UTC) until
    // `disarm`. A new moment replaces the one set before; the same moment again changes nothing.
    virtual void arm(std::chrono::sys_seconds moment) = 0;
    // No wake-up any more. Nothing happens when none is set.
    virtual void disarm() = 0;

    // Runs once the wake-up time of the moment set has come (at once for a moment less than 30 s away),
    // whether the computer slept until then or not.
    std::function<void()> onWakeUp;
};

// Sets the wake-up through the helper program zorvo-alarm-clock-wake, which alone has the right to
// (CAP_WAKE_ALARM): one helper process per moment, holding the timer until it is ended. The helper dies
// with this process, so a crash leaves no wake-up behind. Without the helper or without its right the clock
// works as before: the first failure prints one line to standard error, and a failure that would only come
// again (no helper, no right) stops further tries. Moments before 1970 or after the year 9999 set nothing.
class HelperWakeLauncher final : public WakeLauncher {
  public:
    // The running program's helper: beside it in a build folder, else in its private directory under
    // libexec, found from the program's own place as installed (bin/../libexec/zorvo-alarm-clock).
    static std::string helperOfProgram();

    explicit HelperWakeLauncher(std::string helperPath = helperOfProgram());
    // Ends the helper, waiting for it briefly.
    ~HelperWakeLauncher() override;
    HelperWakeLauncher(const HelperWakeLauncher&) = delete;
    HelperWakeLauncher& operator=(const HelperWakeLauncher&) = delete;

    void arm(std::chrono::sys_seconds moment) override;
    void disarm() override;

  private:
    void stopHelper();
    void helperEnded(QProcess* helper);
    void report(const std::string& problem);

    std::string m_helperPath;
    // Every helper process, also those that were asked to end and have not yet gone.
    std::unique_ptr<QObject> m_processes;
    QProcess* m_helper = nullptr;
    std::optional<std::chrono::sys_seconds> m_moment;
    bool m_gaveUp = false;
    bool m_reported = false;
};

} // namespace platform
