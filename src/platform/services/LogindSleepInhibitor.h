#pragma once

#include "platform/services/SleepInhibitor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QTimer;

namespace platform {

// logind's inhibitor locks over D-Bus, mode "block": "sleep:idle", "sleep" and "handle-lid-switch". A lock
// lasts while its file descriptor is open. Holding does not wait for logind's answer, so a slow logind
// never holds up the caller; a lock that arrives after its release is closed at once. logind refuses a
// lock while it is still finishing a resume; such a refusal is retried with a short, bounded back-off,
// and every lock wanted but not held is asked for again once logind says the resume is over
// (PrepareForSleep(false)), which is also the resume reported. The lid's state is logind's LidClosed,
// read every second while watched. Without a bus or without logind nothing is held or heard, and the
// first failure prints one line to standard error. The bus is reached at the first hold or watch, so a
// program that does neither never touches it.
class LogindSleepInhibitor final : public SleepInhibitor {
  public:
    // `who` names the program in logind's list of locks. `busAddress` names a D-Bus bus (as in
    // DBUS_SESSION_BUS_ADDRESS); empty means the system bus.
    explicit LogindSleepInhibitor(std::string who, std::string busAddress = {});
    ~LogindSleepInhibitor() override;
    LogindSleepInhibitor(const LogindSleepInhibitor&) = delete;
    LogindSleepInhibitor& operator=(const LogindSleepInhibitor&) = delete;

    void hold(Lock lock, const Reason& reason) override;
    void release(Lock lock) override;
    void watchResume(bool watch) override;
    void watchLid(bool watch) override;

    // Whether a request is out and unanswered, or waits to be asked again.
    bool asking() const { return m_asking > 0; }
    // Whether the resume signal is subscribed to on a connected bus.
    bool listening() const { return m_listening; }

  private:
    struct Slot {
        Reason reason;
        // The latest request; an answer to an earlier one is stale.
        std::uint64_t request = 0;
        bool wanted = false;
        // Whether a request is out, or a retry is waiting for its time.
        bool asking = false;
        // Refusals for a passing reason since the lock was wanted.
        int retries = 0;
        int fd = -1;
    };

    bool connect(const std::string& purpose);
    void ask(Lock lock);
    void askAgain(Lock lock, std::uint64_t request);
    void updateListening();
    void listen(bool on);
    void resumed();
    void answered(Lock lock, std::uint64_t request, int fd, const std::string& errorName,
                  const std::string& error);
    void readLid();
    void closeLock(Slot& slot);
    Slot& slot(Lock lock) { return m_slots[static_cast<std::size_t>(lock)]; }
    void setAsking(Slot& slot, bool asking);
    void report(const std::string& what, const std::string& problem);

    std::string m_who;
    std::string m_busAddress;
    std::string m_connectionName;
    bool m_connected = false;
    // Parent of the watchers of requests that are out and of the retries that wait; their answers die
    // with it.
    std::unique_ptr<QObject> m_requests;
    // Receives the resume signal.
    std::unique_ptr<QObject> m_listener;
    std::unique_ptr<QTimer> m_lidTimer;
    std::array<Slot, LockCount> m_slots;
    int m_asking = 0;
    bool m_watching = false;
    bool m_listening = false;
    bool m_watchingLid = false;
    // The lid's last reported state, while watched.
    std::optional<bool> m_lidShut;
    bool m_readingLid = false;
    bool m_reported = false;
};

} // namespace platform
