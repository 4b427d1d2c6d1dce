#include "platform/services/LogindSleepInhibitor.h"

#include "platform/runtime/Diagnostics.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <utility>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// logind's answer to a lock asked for while it is still finishing a suspend or a resume.
constexpr const char* OperationInProgress = "org.freedesktop.login1.OperationInProgress";
// A refusal for that passing reason is asked again after 100 ms, then each time twice as long, up to
// 2 s: about 20 s in all, longer than any resume takes.
constexpr int FirstRetryMs = 100;
constexpr int LongestRetryMs = 2000;
constexpr int MostRetries = 15;
// How often the lid's state is read while it is watched. logind does not announce its changes.
constexpr int LidReadMs = 1000;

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

// What logind calls each lock.
const char* logindNameOf(SleepInhibitor::Lock lock) {
    switch (lock) {
    case SleepInhibitor::Lock::SleepAndIdle:
        return "sleep:idle";
    case SleepInhibitor::Lock::Sleep:
        return "sleep";
    case SleepInhibitor::Lock::LidSwitch:
        return "handle-lid-switch";
    }
    return "sleep";
}

QString uniqueConnectionName() {
    static std::atomic<int> count = 0;
    return QStringLiteral("sleep-inhibitor-%1").arg(++count);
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

LogindSleepInhibitor::LogindSleepInhibitor(std::string who, std::string busAddress)
    : m_who(std::move(who)), m_busAddress(std::move(busAddress)),
      m_connectionName(uniqueConnectionName().toStdString()), m_requests(std::make_unique<QObject>()),
      m_listener(std::make_unique<ResumeListener>([this] { resumed(); })),
      m_lidTimer(std::make_unique<QTimer>()) {
    m_lidTimer->setInterval(LidReadMs);
    QObject::connect(m_lidTimer.get(), &QTimer::timeout, m_lidTimer.get(), [this] { readLid(); });
}

LogindSleepInhibitor::~LogindSleepInhibitor() {
    m_lidTimer.reset();
    m_requests.reset();
    for (Slot& each : m_slots)
        closeLock(each);
    if (m_connected) {
        listen(false);
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
    }
}

// Returns whether the bus is there; a problem is reported for `purpose`, the loss it means for the user.
bool LogindSleepInhibitor::connect(const std::string& purpose) {
    const QString name = QString::fromStdString(m_connectionName);
    if (m_connected && QDBusConnection(name).isConnected())
        return true;
    // A bus that went away (a restarted daemon) is reached afresh, and the signal subscribed to again.
    if (m_connected)
        QDBusConnection::disconnectFromBus(name);
    m_listening = false;
    const std::string bus = m_busAddress.empty() ? std::string("system bus") : "bus at " + m_busAddress;
    // Where the bus's socket does not exist (no system bus, as in a container), Qt is not asked for a
    // connection that could only fail, and the message names the missing socket.
    if (const std::string socket = socketOf(m_busAddress);
        !socket.empty() && ::access(socket.c_str(), F_OK) != 0) {
        m_connected = false;
        report(purpose, "no D-Bus " + bus + ": " + socket + " does not exist");
        return false;
    }
    const QDBusConnection connection =
        m_busAddress.empty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                             : QDBusConnection::connectToBus(QString::fromStdString(m_busAddress), name);
    m_connected = connection.isConnected();
    if (!m_connected) {
        const std::string why = connection.lastError().message().toStdString();
        QDBusConnection::disconnectFromBus(name);
        report(purpose, "no D-Bus " + bus + (why.empty() ? std::string() : ": " + why));
    }
    return m_connected;
}

void LogindSleepInhibitor::hold(Lock lock, const Reason& reason) {
    Slot& held = slot(lock);
    if (held.wanted)
        return;
    held.wanted = true;
    held.reason = reason;
    held.retries = 0;
    if (!connect(reason.lostWithout))
        return;
    updateListening();
    ask(lock);
}

void LogindSleepInhibitor::ask(Lock lock) {
    Slot& held = slot(lock);
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("Inhibit"));
    call << QString::fromUtf8(logindNameOf(lock)) << QString::fromStdString(m_who)
         << QString::fromStdString(held.reason.why) << QStringLiteral("block");
    const std::uint64_t request = ++held.request;
    setAsking(held, true);
    const QDBusPendingCall pending =
        QDBusConnection(QString::fromStdString(m_connectionName)).asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, m_requests.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, lock, request, watcher] {
        const QDBusMessage reply = watcher->reply();
        watcher->deleteLater();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            answered(lock, request, -1, reply.errorName().toStdString(),
                     (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
            return;
        }
        const QList<QVariant> arguments = reply.arguments();
        // Taking the descriptor out of the reply leaves no copy behind that would keep the lock open.
        const int fd = arguments.size() == 1 && arguments.front().canConvert<QDBusUnixFileDescriptor>()
                           ? qvariant_cast<QDBusUnixFileDescriptor>(arguments.front()).takeFileDescriptor()
                           : -1;
        answered(lock, request, fd, {}, fd < 0 ? "logind answered without a lock" : "");
    });
}

void LogindSleepInhibitor::answered(Lock lock, std::uint64_t request, int fd, const std::string& errorName,
                                    const std::string& error) {
    Slot& held = slot(lock);
    const bool current = request == held.request;
    if (current)
        setAsking(held, false);
    if (fd >= 0) {
        if (!current || !held.wanted || held.fd >= 0) {
            ::close(fd);
            return;
        }
        // A program started while the lock is held must not keep it open after the release.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        held.fd = fd;
        return;
    }
    if (!current || !held.wanted)
        return;
    if (errorName == OperationInProgress && held.retries < MostRetries) {
        const int delay = std::min(LongestRetryMs, FirstRetryMs << std::min(held.retries, 5));
        ++held.retries;
        setAsking(held, true);
        QTimer::singleShot(delay, m_requests.get(), [this, lock, request] { askAgain(lock, request); });
        return;
    }
    report(held.reason.lostWithout, error);
}

// A retry whose time has come asks again, unless the lock was released or asked for anew meanwhile.
void LogindSleepInhibitor::askAgain(Lock lock, std::uint64_t request) {
    Slot& held = slot(lock);
    if (request != held.request || !held.asking)
        return;
    setAsking(held, false);
    if (held.wanted && held.fd < 0 && connect(held.reason.lostWithout))
        ask(lock);
}

void LogindSleepInhibitor::release(Lock lock) {
    Slot& held = slot(lock);
    held.wanted = false;
    // An answer still to come is stale from now on.
    ++held.request;
    setAsking(held, false);
    closeLock(held);
    updateListening();
}

void LogindSleepInhibitor::closeLock(Slot& held) {
    if (held.fd >= 0)
        ::close(std::exchange(held.fd, -1));
}

void LogindSleepInhibitor::setAsking(Slot& held, bool asking) {
    if (held.asking == asking)
        return;
    held.asking = asking;
    m_asking += asking ? 1 : -1;
}

void LogindSleepInhibitor::watchResume(bool watch) {
    if (watch == m_watching)
        return;
    m_watching = watch;
    if (watch && !connect("will not notice when the computer wakes from suspend"))
        return;
    updateListening();
}

// The resume signal is heard while it is watched for, and while a lock is wanted: logind refuses locks
// until a resume is over, and says when it is.
void LogindSleepInhibitor::updateListening() {
    const bool wanted = std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.wanted; });
    if (m_connected)
        listen(m_watching || wanted);
}

void LogindSleepInhibitor::listen(bool on) {
    if (on == m_listening)
        return;
    QDBusConnection bus(QString::fromStdString(m_connectionName));
    const QString signal = QStringLiteral("PrepareForSleep");
    if (!on) {
        bus.disconnect(Service, ManagerPath, ManagerInterface, signal, m_listener.get(),
                       SLOT(prepareForSleep(bool)));
        m_listening = false;
        return;
    }
    m_listening = bus.connect(Service, ManagerPath, ManagerInterface, signal, m_listener.get(),
                              SLOT(prepareForSleep(bool)));
    if (!m_listening)
        report("will not notice when the computer wakes from suspend",
               bus.lastError().message().toStdString());
}

// Every lock wanted but not held is asked for again at once, since logind now takes it; then the caller
// hears of the wake.
void LogindSleepInhibitor::resumed() {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot& held = m_slots[i];
        if (!held.wanted || held.fd >= 0 || (held.asking && held.retries == 0))
            continue;
        // A retry waiting for its time is replaced by this request.
        setAsking(held, false);
        held.retries = 0;
        if (connect(held.reason.lostWithout))
            ask(static_cast<Lock>(i));
    }
    if (m_watching && onResume)
        onResume();
}

void LogindSleepInhibitor::watchLid(bool watch) {
    if (watch == m_watchingLid)
        return;
    m_watchingLid = watch;
    m_lidShut.reset();
    if (!watch) {
        m_lidTimer->stop();
        return;
    }
    if (!connect("cannot tell whether the lid is shut"))
        return;
    m_lidTimer->start();
    readLid();
}

void LogindSleepInhibitor::readLid() {
    // One read at a time: a slow logind is not asked again and again.
    if (m_readingLid || !m_connected)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        Service, ManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << ManagerInterface << QStringLiteral("LidClosed");
    m_readingLid = true;
    const QDBusPendingCall pending =
        QDBusConnection(QString::fromStdString(m_connectionName)).asyncCall(call);
    auto* watcher = new QDBusPendingCallWatcher(pending, m_lidTimer.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        m_readingLid = false;
        const QDBusMessage reply = watcher->reply();
        watcher->deleteLater();
        if (!m_watchingLid)
            return;
        const QList<QVariant> arguments = reply.arguments();
        if (reply.type() == QDBusMessage::ErrorMessage || arguments.size() != 1) {
            report("cannot tell whether the lid is shut",
                   (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
            return;
        }
        const bool shut = qvariant_cast<QDBusVariant>(arguments.front()).variant().toBool();
        if (m_lidShut == shut)
            return;
        m_lidShut = shut;
        if (onLidChanged)
            onLidChanged(shut);
    });
}

void LogindSleepInhibitor::report(const std::string& what, const std::string& problem) {
    if (std::exchange(m_reported, true))
        return;
    diagnose(what + ": " + problem);
}

} // namespace platform

#include "LogindSleepInhibitor.moc"
