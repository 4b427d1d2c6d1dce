#pragma once

#include <functional>
#include <memory>

namespace platform {

class Scheduler;
class ScheduledTimer;

// A form's timer: ticks every `interval` milliseconds while enabled. A new interval takes effect at once;
// an interval of 0 never ticks.
class Timer {
  public:
    Timer(Scheduler& scheduler, int interval, bool enabled);
    ~Timer();

    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // A dormant timer keeps its settings but does not tick, for a timer whose ticks would do nothing for
    // a while: an idle program should not wake up for nothing. Waking counts a full interval from now.
    void setDormant(bool dormant);

    std::function<void()> onTimer;

  private:
    void apply();

    std::unique_ptr<ScheduledTimer> m_source;
    int m_interval = 0;
    bool m_enabled = false;
    bool m_dormant = false;
};

} // namespace platform
