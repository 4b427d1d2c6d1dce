#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QObject;

namespace platform {

// Keeps the computer from suspending and the screen from blanking while held.
class SleepInhibitor {
  public:
    virtual ~SleepInhibitor() = default;
    // Asks for the lock and returns at once. Holding again while held changes nothing.
    virtual void hold() = 0;
    // Lets the computer sleep again. Nothing happens when nothing is held.
    virtual void release() = 0;
};

// A logind inhibitor lock ("sleep:idle", mode "block") over D-Bus, which lasts while its file descriptor
// is open. Holding does not wait for logind's answer, so a slow logind never holds up a ring; a lock that
// arrives after its release is closed at once. Without a bus or without logind nothing is held, and the
// first failure prints one line to standard error. The bus is reached at the first hold, so a program that
// never holds never touches it.
class LogindSleepInhibitor final : public SleepInhibitor {
  public:
    // `busAddress` names a D-Bus bus (as in DBUS_SESSION_BUS_ADDRESS); empty means the system bus.
    explicit LogindSleepInhibitor(std::string busAddress = {});
    ~LogindSleepInhibitor() override;
    LogindSleepInhibitor(const LogindSleepInhibitor&) = delete;
    LogindSleepInhibitor& operator=(const LogindSleepInhibitor&) = delete;

    void hold() override;
    void release() override;

    // Whether a request is out and unanswered.
    bool asking() const { return m_asking > 0; }

  private:
    bool connect();
    void answered(std::uint64_t request, int lock, const std::string& error);
    void closeLock();
    void report(const std::string& problem);

    std::string m_busAddress;
    std::string m_connectionName;
    bool m_connected = false;
    // Parent of the watchers of requests that are out; their answers die with it.
    std::unique_ptr<QObject> m_requests;
    // The latest request; an answer to an earlier one is stale.
    std::uint64_t m_request = 0;
    int m_asking = 0;
    bool m_wanted = false;
    int m_lock = -1;
    bool m_reported = false;
};

} // namespace platform
