#include "platform/services/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace platform {

namespace {

// The socket a bus address names, for the plain "unix:path=" form (the system bus's default when
// DBUS_SYSTEM_BUS_ADDRESS is not set); empty for any other form.
std::string socketOf(const std::string& busAddress) {
    const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address = !busAddress.empty() ? busAddress
                                : system            ? std::string(system)
                                                    : std::string("unix:path=/run/dbus/system_bus_socket");
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0 || address.find_first_of(",;") != std::string::npos)
        return {};
    return address.substr(prefix.size());
}

// What each lock keeps from happening, why, and what its failure means for the user.
struct LockKind {
    const char* what;
    const char* why;
    const char* lost;
};

LockKind kindOf(SleepInhibitor::Lock lock) {
    if (lock == SleepInhibitor::Lock::Ring)
        return {"sleep:idle", "The alarm is ringing", "cannot keep the computer awake while the alarm rings"};
    return {"sleep", "The alarm rings in a moment", "cannot keep the computer awake until the alarm rings"};
}

QString uniqueConnectionName() {
    static std::atomic<int> count = 0;
    return QStringLiteral("zorvo-alarm-clock-sleep-inhibitor-%1").arg(++count);
}

} // namespace

// Hears logind's PrepareForSleep signal, whose argument is false once the computer has woken.
class ResumeListener : public QObject {
    Q_OBJECT

  public:
    explicit ResumeListener(std::function<void()> resumed) : m_resumed(std::move(resumed)) {}

  public slots:
    void prepareForSleep(bool sleeping) {
        if (!sleeping && m_resumed)
            m_resumed();
    }

  private:
    std::function<void()> m_resumed;
};

LogindSleepInhibitor::LogindSleepInhibitor(std::string busAddress)
    : m_busAddress(std::move(busAddress)), m_connectionName(uniqueConnectionName().toStdString()),
      m_requests(std::make_unique<QObject>()), m_listener(std::make_unique<ResumeListener>([this] {
          if (onResume)
              onResume();
      })) {}

LogindSleepInhibitor::~LogindSleepInhibitor() {
    m_requests.reset();
    for (Slot& each : m_slots)
        closeLock(each);
    if (m_connected) {
        listen(false);
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
    }
}

// Returns whether the bus is there; a problem is reported for `purpose`, the loss it means for the user.
bool LogindSleepInhibitor::connect(const char* purpose) {
    const QString name = QString::fromStdString(m_connectionName);
    if (m_connected && QDBusConnection(name).isConnected())
        return true;
    // A bus that went away (a restarted daemon) is reached afresh, and the signal subscribed to again.
    if (m_connected)
        QDBusConnection::disconnectFromBus(name);
    m_listening = false;
    // Where the bus's socket does not exist (no system bus, as in a container), Qt is not asked for a
    // connection that could only fail, and the message names the missing socket.
    if (const std::string socket = socketOf(m_busAddress);
        !socket.empty() && ::access(socket.c_str(), F_OK) != 0) {
        m_connected = false;
        report(purpose, "no D-Bus " +
                            (m_busAddress.empty() ? std::string("system bus") : "bus at " + m_busAddress) +
                            ": " + socket + " does not exist");
        return false;
    }
    const QDBusConnection bus =
        m_busAddress.empty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                             : QDBusConnection::connectToBus(QString::fromStdString(m_busAddress), name);
    m_connected = bus.isConnected();
    if (!m_connected) {
        const std::string why = bus.lastError().message().toStdString();
        QDBusConnection::disconnectFromBus(name);
        report(purpose, "no D-Bus " +
                            (m_busAddress.empty() ? std::string("system bus") : "bus at " + m_busAddress) +
                            (why.empty() ? std::string() : ": " + why));
    }
    return m_connected;
}

void LogindSleepInhibitor::hold(Lock lock) {
    Slot& held = slot(lock);
    if (held.wanted)
        return;
    held.wanted = true;
    const LockKind kind = kindOf(lock);
    if (!connect(kind.lost))
        return;
    if (m_watching && !m_listening)
        listen(true);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QString::fromUtf8(kind.what) << QStringLiteral("Zorvo's Alarm") << QString::fromUtf8(kind.why)
         << QStringLiteral("block");
    const std::uint64_t request = ++held.request;
    ++m_asking;
    const QDBusPendingCall pending =
        QDBusConnection(QString::fromStdString(m_connectionName)).asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, m_requests.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, lock, request, watcher] {
        --m_asking;
        const QDBusMessage reply = watcher->reply();
        watcher->deleteLater();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            answered(lock, request, -1,
                     (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
            return;
        }
        const QList<QVariant> arguments = reply.arguments();
        // Taking the descriptor out of the reply leaves no copy behind that would keep the lock open.
        const int fd = arguments.size() == 1 && arguments.front().canConvert<QDBusUnixFileDescriptor>()
                           ? qvariant_cast<QDBusUnixFileDescriptor>(arguments.front()).takeFileDescriptor()
                           : -1;
        answered(lock, request, fd, fd < 0 ? "logind answered without a lock" : "");
    });
}

void LogindSleepInhibitor::answered(Lock lock, std::uint64_t request, int fd, const std::string& error) {
    if (fd < 0) {
        report(kindOf(lock).lost, error);
        return;
    }
    Slot& held = slot(lock);
    if (request != held.request || !held.wanted || held.fd >= 0) {
        ::close(fd);
        return;
    }
    // A program started while the lock is held must not keep it open after the release.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    held.fd = fd;
}

void LogindSleepInhibitor::release(Lock lock) {
    Slot& held = slot(lock);
    held.wanted = false;
    closeLock(held);
}

void LogindSleepInhibitor::closeLock(Slot& held) {
    if (held.fd >= 0)
        ::close(std::exchange(held.fd, -1));
}

void LogindSleepInhibitor::watchResume(bool watch) {
    if (watch == m_watching)
        return;
    m_watching = watch;
    if (!watch) {
        if (m_connected)
            listen(false);
        return;
    }
    if (connect("will not notice when the computer wakes from suspend"))
        listen(true);
}

void LogindSleepInhibitor::listen(bool on) {
    if (on == m_listening)
        return;
    QDBusConnection bus(QString::fromStdString(m_connectionName));
    const QString service = QStringLiteral("org.freedesktop.login1");
    const QString path = QStringLiteral("/org/freedesktop/login1");
    const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
    const QString signal = QStringLiteral("PrepareForSleep");
    if (!on) {
        bus.disconnect(service, path, interface, signal, m_listener.get(), SLOT(prepareForSleep(bool)));
        m_listening = false;
        return;
    }
    m_listening =
        bus.connect(service, path, interface, signal, m_listener.get(), SLOT(prepareForSleep(bool)));
    if (!m_listening)
        report("will not notice when the computer wakes from suspend",
               bus.lastError().message().toStdString());
}

void LogindSleepInhibitor::report(const std::string& what, const std::string& problem) {
    if (std::exchange(m_reported, true))
        return;
    std::fprintf(stderr, "zorvo-alarm-clock: %s: %s\n", what.c_str(), problem.c_str());
}

} // namespace platform

#include "SleepInhibitor.moc"
