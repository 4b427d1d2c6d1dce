#include "platform/services/QtScheduler.h"

#include <QTimer>

namespace platform {

namespace {

class QtTimer final : public ScheduledTimer {
  public:
    explicit QtTimer(std::function<void()> tick) {
        // Coarse timers let the system batch our wake-ups with others'; a few milliseconds of slack do not
        // matter to a clock that shows whole seconds.
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
    }
    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }

  private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<ScheduledTimer> QtScheduler::createTimer(std::function<void()> tick) {
    return std::make_unique<QtTimer>(std::move(tick));
}

} // namespace platform
