#pragma once

#include <functional>
#include <memory>

namespace platform {

// One repeating tick source. start() (re)starts it so that the first tick comes one interval from now.
class ScheduledTimer {
  public:
    virtual ~ScheduledTimer() = default;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
};

// Makes tick sources. The real scheduler runs them on the Qt event loop; the virtual one in tests runs
// them when the test advances time.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    virtual std::unique_ptr<ScheduledTimer> createTimer(std::function<void()> tick) = 0;
};

} // namespace platform
