#pragma once

#include "platform/services/Scheduler.h"

namespace platform {

// Ticks from QTimer on the event loop: a tick comes only while no handler runs, and late ticks do not
// pile up.
class QtScheduler final : public Scheduler {
  public:
    std::unique_ptr<ScheduledTimer> createTimer(std::function<void()> tick) override;
};

} // namespace platform
