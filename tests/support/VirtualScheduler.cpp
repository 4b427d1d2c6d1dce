/*
 * VirtualTimer is a handle to an Entry that it shares with the scheduler's list: start() arms the
 * entry, stop() only clears its flag, and destroying the handle removes the entry. advance()
 * repeatedly takes the earliest armed entry due by the target, moves virtual time to it,
 * reschedules it and runs its handler.
 */
#include "VirtualScheduler.h"

#include <algorithm>

namespace platform {

class VirtualTimer final : public ScheduledTimer {
  public:
    VirtualTimer(VirtualScheduler& scheduler, std::shared_ptr<VirtualScheduler::Entry> entry)
        : m_scheduler(scheduler), m_entry(std::move(entry)) {}
    ~VirtualTimer() override {
        auto& entries = m_scheduler.m_entries;
        entries.erase(std::remove(entries.begin(), entries.end(), m_entry), entries.end());
    }
    void start(int intervalMs) override {
        // At least 1 ms, since a zero interval would leave the entry due at the current moment and
        // advance() would never leave it.
        m_entry->interval = std::max(intervalMs, 1);
        m_entry->due = m_scheduler.m_now + m_entry->interval;
        // A fresh order number makes a timer started earlier win a tie at the same due time.
        m_entry->order = m_scheduler.m_nextOrder++;
        m_entry->active = true;
    }
    void stop() override { m_entry->active = false; }

  private:
    VirtualScheduler& m_scheduler;
    std::shared_ptr<VirtualScheduler::Entry> m_entry;
};

std::unique_ptr<ScheduledTimer> VirtualScheduler::createTimer(std::function<void()> tick) {
    auto entry = std::make_shared<Entry>();
    entry->tick = std::move(tick);
    m_entries.push_back(entry);
    return std::make_unique<VirtualTimer>(*this, entry);
}

VirtualScheduler::Entry* VirtualScheduler::earliestDue(int64_t limit) const {
    Entry* best = nullptr;
    for (const auto& entry : m_entries) {
        if (!entry->active || entry->due > limit)
            continue;
        if (!best || entry->due < best->due || (entry->due == best->due && entry->order < best->order))
            best = entry.get();
    }
    return best;
}

std::optional<int64_t> VirtualScheduler::nextTick() const {
    std::optional<int64_t> next;
    for (const auto& entry : m_entries) {
        if (entry->active && (!next || entry->due < *next))
            next = entry->due;
    }
    return next;
}

void VirtualScheduler::advance(int64_t ms, const std::function<void(int64_t)>& atTick) {
    const int64_t target = m_now + ms;
    // A tick rescheduled within the target is found again: a 100 ms timer under advance(250) runs
    // at 100 and 200.
    while (Entry* entry = earliestDue(target)) {
        m_now = entry->due;
        if (atTick)
            atTick(m_now);
        // Schedule the next tick before running the handler, so that a handler that restarts or stops
        // its own timer has the last word. Keep a reference: the handler may destroy the timer.
        entry->due = m_now + entry->interval;
        entry->order = m_nextOrder++;
        auto keepAlive = entry->tick;
        keepAlive();
    }
    // Time ends at the target even when no tick lands there, and atTick still hears that moment.
    m_now = target;
    if (atTick)
        atTick(m_now);
}

} // namespace platform
