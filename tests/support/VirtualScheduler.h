#pragma once

#include "platform/services/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Time that moves only when a test says so. advance() runs every tick that falls due, in time order
// (ties in the order the timers were started), one at a time and each to its end; a timer restarted or
// stopped by a handler takes effect at once, exactly as on the real event loop.
class VirtualScheduler final : public Scheduler {
  public:
    std::unique_ptr<ScheduledTimer> createTimer(std::function<void()> tick) override;

    // Moves virtual time forward by `ms`. Before each tick, `atTick` receives the tick's moment (in
    // milliseconds of virtual time), so the caller can move its clock there first.
    void advance(int64_t ms, const std::function<void(int64_t)>& atTick = {});
    int64_t now() const { return m_now; }
    // The moment of the next tick, if any timer runs.
    std::optional<int64_t> nextTick() const;

    struct Entry {
        std::function<void()> tick;
        int64_t interval = 0;
        int64_t due = 0;
        uint64_t order = 0;
        bool active = false;
    };

  private:
    friend class VirtualTimer;
    Entry* earliestDue(int64_t limit) const;

    std::vector<std::shared_ptr<Entry>> m_entries;
    int64_t m_now = 0;
    uint64_t m_nextOrder = 0;
};

} // namespace platform
