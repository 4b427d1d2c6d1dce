#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;

namespace platform {

// Keeps the computer from suspending while held, and tells when the computer has woken from a suspend.
class SleepInhibitor {
  public:
    // The two locks, held and released each on its own.
    enum class Lock {
        // No suspend and no blanking of the screen: while the alarm rings.
        Ring,
        // No suspend: from the wake-up shortly before the alarm until its ring ends.
        WakeUp,
    };

    virtual ~SleepInhibitor() = default;
    // Asks for the lock and returns at once. Holding again while held changes nothing.
    virtual void hold(Lock lock) = 0;
    // Lets the computer sleep again as far as this lock goes. Nothing happens when it is not held.
    virtual void release(Lock lock) = 0;
    // While watching, `onResume` runs each time the computer has come back from a suspend or a hibernation.
    virtual void watchResume(bool watch) = 0;

    std::function<void()> onResume;
};

// logind's inhibitor locks over D-Bus, mode "block": "sleep:idle" for the ring, "sleep" for the wake-up. A
// lock lasts while its file descriptor is open. Holding does not wait for logind's answer, so a slow logind
// never holds up a ring; a lock that arrives after its release is closed at once. The resume is logind's
// PrepareForSleep(false) signal. Without a bus or without logind nothing is held or heard, and the first
// failure prints one line to standard error. The bus is reached at the first hold or watch, so a program
// that does neither never touches it.
class LogindSleepInhibitor final : public SleepInhibitor {
  public:
    // `busAddress` names a D-Bus bus (as in DBUS_SESSION_BUS_ADDRESS); empty means the system bus.
    explicit LogindSleepInhibitor(std::string busAddress = {});
    ~LogindSleepInhibitor() override;
    LogindSleepInhibitor(const LogindSleepInhibitor&) = delete;
    LogindSleepInhibitor& operator=(const LogindSleepInhibitor&) = delete;

    void hold(Lock lock) override;
    void release(Lock lock) override;
    void watchResume(bool watch) override;

    // Whether a request is out and unanswered.
    bool asking() const { return m_asking > 0; }
    // Whether the resume signal is subscribed to on a connected bus.
    bool listening() const { return m_listening; }

  private:
    struct Slot {
        // The latest request; an answer to an earlier one is stale.
        std::uint64_t request = 0;
        bool wanted = false;
        int fd = -1;
    };

    bool connect(const char* purpose);
    void listen(bool on);
    void answered(Lock lock, std::uint64_t request, int fd, const std::string& error);
    void closeLock(Slot& slot);
    Slot& slot(Lock lock) { return m_slots[static_cast<std::size_t>(lock)]; }
    void report(const std::string& what, const std::string& problem);

    std::string m_busAddress;
    std::string m_connectionName;
    bool m_connected = false;
    // Parent of the watchers of requests that are out; their answers die with it.
    std::unique_ptr<QObject> m_requests;
    // Receives the resume signal.
    std::unique_ptr<QObject> m_listener;
    std::array<Slot, 2> m_slots;
    int m_asking = 0;
    bool m_watching = false;
    bool m_listening = false;
    bool m_reported = false;
};

} // namespace platform
