#pragma once

#include "platform/services/WakeLauncher.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QProcess;
class QTimer;

namespace platform {

// Sets the wake-up through the helper program zorvo-alarm-clock-wake, which alone has the right to
// (CAP_WAKE_ALARM): one helper process per moment, holding the timer until it is ended. The helper dies
// with this process, so a crash leaves no wake-up behind. Without the helper or without its right the clock
// works as before: the first failure prints one line to standard error, and a failure that would only come
// again (no helper, no right) stops further tries. A helper that ends otherwise before its wake-up time (it
// was killed, or failed) is started again while the moment is set, after a pause that doubles with each
// such end up to a minute. Moments before 1970 or after the year 9999 set nothing.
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
    void startHelper();
    void stopHelper();
    void helperEnded(QProcess* helper);
    void report(const std::string& line);

    std::string m_helperPath;
    // Every helper process, also those that were asked to end and have not yet gone.
    std::unique_ptr<QObject> m_processes;
    QProcess* m_helper = nullptr;
    // Starts the helper again after it ended before its time.
    std::unique_ptr<QTimer> m_restart;
    int m_restartDelayMs;
    std::optional<std::chrono::sys_seconds> m_moment;
    bool m_gaveUp = false;
    bool m_reported = false;
};

} // namespace platform
