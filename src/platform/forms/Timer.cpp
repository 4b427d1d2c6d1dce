/*
 * Keeps a scheduler timer in step with three settings: each setter ignores an unchanged value,
 * else stores it and calls apply(), which starts the source only while all three allow ticks.
 */
#include "platform/forms/Timer.h"

#include "platform/services/Scheduler.h"

namespace platform {

Timer::Timer(Scheduler& scheduler, int interval, bool enabled) : m_interval(interval), m_enabled(enabled) {
    // The callback reads onTimer at each tick, so a handler set after construction is called.
    m_source = scheduler.createTimer([this] {
        if (onTimer)
            onTimer();
    });
    apply();
}

Timer::~Timer() = default;

void Timer::setInterval(int ms) {
    if (ms == m_interval)
        return;
    m_interval = ms;
    apply();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    apply();
}

void Timer::setDormant(bool dormant) {
    if (dormant == m_dormant)
        return;
    m_dormant = dormant;
    apply();
}

void Timer::apply() {
    if (m_enabled && !m_dormant && m_interval > 0)
        m_source->start(m_interval);
    else
        m_source->stop();
}

} // namespace platform
