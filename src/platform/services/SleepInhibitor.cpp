#include "platform/services/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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

QString uniqueConnectionName() {
    static std::atomic<int> count = 0;
    return QStringLiteral("zorvo-alarm-clock-sleep-inhibitor-%1").arg(++count);
}

} // namespace

LogindSleepInhibitor::LogindSleepInhibitor(std::string busAddress)
    : m_busAddress(std::move(busAddress)), m_connectionName(uniqueConnectionName().toStdString()),
      m_requests(std::make_unique<QObject>()) {}

LogindSleepInhibitor::~LogindSleepInhibitor() {
    m_requests.reset();
    closeLock();
    if (m_connected)
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
}

bool LogindSleepInhibitor::connect() {
    const QString name = QString::fromStdString(m_connectionName);
    if (m_connected && QDBusConnection(name).isConnected())
        return true;
    // A bus that went away (a restarted daemon) is reached afresh.
    if (m_connected)
        QDBusConnection::disconnectFromBus(name);
    // Where the bus's socket does not exist (no system bus, as in a container), Qt is not asked for a
    // connection that could only fail, and the message names the missing socket.
    if (const std::string socket = socketOf(m_busAddress);
        !socket.empty() && ::access(socket.c_str(), F_OK) != 0) {
        m_connected = false;
        report("no D-Bus " + (m_busAddress.empty() ? std::string("system bus") : "bus at " + m_busAddress) +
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
        report("no D-Bus " + (m_busAddress.empty() ? std::string("system bus") : "bus at " + m_busAddress) +
               (why.empty() ? std::string() : ": " + why));
    }
    return m_connected;
}

void LogindSleepInhibitor::hold() {
    if (m_wanted)
        return;
    m_wanted = true;
    if (!connect())
        return;

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Zorvo's Alarm")
         << QStringLiteral("The alarm is ringing") << QStringLiteral("block");
    const std::uint64_t request = ++m_request;
    ++m_asking;
    const QDBusPendingCall pending =
        QDBusConnection(QString::fromStdString(m_connectionName)).asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, m_requests.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, request, watcher] {
        --m_asking;
        const QDBusMessage reply = watcher->reply();
        watcher->deleteLater();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            answered(request, -1,
                     (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
            return;
        }
        const QList<QVariant> arguments = reply.arguments();
        // Taking the descriptor out of the reply leaves no copy behind that would keep the lock open.
        const int lock = arguments.size() == 1 && arguments.front().canConvert<QDBusUnixFileDescriptor>()
                             ? qvariant_cast<QDBusUnixFileDescriptor>(arguments.front()).takeFileDescriptor()
                             : -1;
        answered(request, lock, lock < 0 ? "logind answered without a lock" : "");
    });
}

void LogindSleepInhibitor::answered(std::uint64_t request, int lock, const std::string& error) {
    if (lock < 0) {
        report(error);
        return;
    }
    if (request != m_request || !m_wanted || m_lock >= 0) {
        ::close(lock);
        return;
    }
    // A program started while the lock is held must not keep it open after the release.
    fcntl(lock, F_SETFD, FD_CLOEXEC);
    m_lock = lock;
}

void LogindSleepInhibitor::release() {
    m_wanted = false;
    closeLock();
}

void LogindSleepInhibitor::closeLock() {
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

void LogindSleepInhibitor::report(const std::string& problem) {
    if (std::exchange(m_reported, true))
        return;
    std::fprintf(stderr, "zorvo-alarm-clock: cannot keep the computer awake while the alarm rings: %s\n",
                 problem.c_str());
}

} // namespace platform
