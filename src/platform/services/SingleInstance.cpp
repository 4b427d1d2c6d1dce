#include "platform/services/SingleInstance.h"

#include "platform/runtime/Paths.h"

#include <QCryptographicHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A text goes over as its length (4 bytes, big-endian) and its bytes; the receiver answers one byte once
// it has taken the text. A command line cannot be longer than a few megabytes.
constexpr char taken = '\x06';
constexpr std::uint32_t longestText = 8u << 20;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Whether the process at the other end of a connected local socket runs as this process's user.
bool sameUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// How long to wait before trying to accept again after the descriptors ran out, should no connection of
// ours end first.
constexpr int acceptRetryMs = 1000;

std::string fileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never 0 or less: every attempt deserves a moment.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

// Waits until `socket` is ready for `events` or has failed; false when the deadline passed first.
bool waitUntilReady(int socket, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd watched{socket, events, 0};
        const int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

} // namespace

// An accepted connection whose text has not been taken yet.
struct SingleInstance::Connection {
    int fd = -1; // -1 once dropped
    QSocketNotifier* notifier = nullptr;
    std::string received;
};

SingleInstance::SingleInstance(std::string directory, const std::string& name, const std::string& key)
    : m_notifiers(std::make_unique<QObject>()) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(24);
    const std::string base = name + "-" + hash.toStdString();
    m_socketPath = joinedPath(directory, base + ".socket");
    m_lockPath = joinedPath(directory, base + ".lock");
    m_directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The socket's address: its path, or, when that is too long for an address (a long $XDG_RUNTIME_DIR), its
// name inside the directory opened at construction, through /proc.
bool SingleInstance::address(sockaddr_un& address) const {
    if (socketAddress(m_socketPath, address))
        return true;
    return m_directoryFd >= 0 &&
           socketAddress("/proc/self/fd/" + std::to_string(m_directoryFd) + "/" + fileName(m_socketPath),
                         address);
}

SingleInstance::~SingleInstance() {
    // The socket file goes first, while the lock still says that it is ours to remove.
    stopListening();
    m_notifiers.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_directoryFd >= 0)
        ::close(m_directoryFd);
}

SingleInstance::Claim SingleInstance::claim(const std::string& text, std::chrono::milliseconds patience) {
    if (m_lockFd < 0) {
        m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) {
            m_error = systemError("cannot open " + m_lockPath);
            return Claim::Unavailable;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            if (listen())
                return Claim::Listening;
            // Without a socket this instance cannot be reached; later starts must not wait for it.
            flock(m_lockFd, LOCK_UN);
            return Claim::Unavailable;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = systemError("cannot lock " + m_lockPath);
            return Claim::Unavailable;
        }
        if (handOver(text, deadline) == HandOver::Taken)
            return Claim::HandedOver;
        // The lock's holder is still starting (not listening yet) or already ending (no longer
        // listening); both pass quickly.
        if (std::chrono::steady_clock::now() >= deadline)
            return Claim::NoAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SingleInstance::HandOver SingleInstance::handOver(const std::string& text,
                                                  std::chrono::steady_clock::time_point deadline) {
    sockaddr_un address;
    if (!this->address(address))
        return HandOver::NotTaken;
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A refused or full socket counts as no answer this time; the claim tries again.
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return HandOver::NotTaken;
    if (!sameUser(socket.get()))
        return HandOver::NotTaken;

    std::string frame(4, '\0');
    qToBigEndian(static_cast<std::uint32_t>(text.size()), frame.data());
    frame += text;
    for (std::size_t sent = 0; sent < frame.size();) {
        const ssize_t written = ::send(socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (written > 0)
            sent += static_cast<std::size_t>(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else if (written >= 0 || errno != EAGAIN || !waitUntilReady(socket.get(), POLLOUT, deadline))
            return HandOver::NotTaken;
    }
    for (;;) {
        char answer = 0;
        const ssize_t got = ::recv(socket.get(), &answer, 1, 0);
        if (got == 1)
            return answer == taken ? HandOver::Taken : HandOver::NotTaken;
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN || !waitUntilReady(socket.get(), POLLIN, deadline))
            return HandOver::NotTaken;
    }
}

bool SingleInstance::listen() {
    sockaddr_un address;
    if (!this->address(address)) {
        m_error = "cannot listen on " + m_socketPath + ": the path is too long for a socket";
        return false;
    }
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        m_error = systemError("cannot make a socket for " + m_socketPath);
        return false;
    }
    // A socket file here was left by an instance that died without removing it: the lock is ours.
    ::unlink(m_socketPath.c_str());
    // Only this user may connect to the socket; the connections are checked once more by their peer.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(m_socketPath.c_str(), 0600) != 0 || ::listen(socket.get(), SOMAXCONN) != 0) {
        m_error = systemError("cannot listen on " + m_socketPath);
        ::unlink(m_socketPath.c_str());
        return false;
    }
    m_listenFd = socket.release();
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, m_notifiers.get());
    QObject::connect(m_listenNotifier, &QSocketNotifier::activated, m_listenNotifier,
                     [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
            // The waiting connection stays in the queue and keeps the socket readable: until a descriptor
            // comes free (a connection of ours ends, or a while has passed), the socket is not watched.
            m_acceptPaused = true;
            m_listenNotifier->setEnabled(false);
            QTimer::singleShot(acceptRetryMs, m_listenNotifier, [this] {
                if (m_acceptPaused && m_listenNotifier) {
                    m_acceptPaused = false;
                    m_listenNotifier->setEnabled(true);
                }
            });
            return;
        }
        if (fd < 0)
            return;
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_notifiers.get());
        QObject::connect(connection->notifier, &QSocketNotifier::activated, connection->notifier,
                         [this, weak = std::weak_ptr<Connection>(connection)] {
                             if (const auto alive = weak.lock())
                                 read(alive);
                         });
        // A peer that keeps its connection open without sending its text would hold a descriptor for
        // ever.
        QTimer::singleShot(idleLimit, connection->notifier,
                           [this, weak = std::weak_ptr<Connection>(connection)] {
                               if (const auto alive = weak.lock())
                                   drop(alive);
                           });
        m_connections.push_back(std::move(connection));
    }
}

void SingleInstance::read(const std::shared_ptr<Connection>& connection) {
    bool ended = false;
    for (;;) {
        char buffer[4096];
        const ssize_t got = ::recv(connection->fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection->received.append(buffer, static_cast<std::size_t>(got));
            if (connection->received.size() > 4 + std::size_t(longestText))
                break;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    const std::string& received = connection->received;
    const std::uint32_t length = received.size() >= 4 ? qFromBigEndian<std::uint32_t>(received.data()) : 0;
    if (received.size() >= 4 && (length > longestText || received.size() > 4 + std::size_t(length))) {
        drop(connection);
        return;
    }
    if (received.size() < 4 || received.size() < 4 + std::size_t(length)) {
        if (ended)
            drop(connection);
        return;
    }
    const std::string text = received.substr(4, length);
    connection->received.clear();
    if (onText)
        onText(text);
    // The handler may have stopped the listening, which dropped the connection; then the sender tries again.
    if (connection->fd < 0)
        return;
    ::send(connection->fd, &taken, 1, MSG_NOSIGNAL);
    drop(connection);
}

void SingleInstance::drop(const std::shared_ptr<Connection>& connection) {
    if (connection->fd < 0)
        return;
    // The notifier may be the one whose signal runs now.
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    ::close(connection->fd);
    connection->fd = -1;
    m_connections.remove(connection);
    if (m_acceptPaused && m_listenNotifier) {
        m_acceptPaused = false;
        m_listenNotifier->setEnabled(true);
    }
}

void SingleInstance::stopListening() {
    if (m_listenFd < 0)
        return;
    m_listenNotifier->setEnabled(false);
    m_listenNotifier->deleteLater();
    m_listenNotifier = nullptr;
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(m_socketPath.c_str());
    for (const auto& connection : std::list(m_connections))
        drop(connection);
}

namespace {

// Why a directory on the way to the sockets cannot be trusted, or nothing: each directory from the root
// down (links resolved) must belong to root or to this user, and one that others can write must be sticky,
// so that no one else can rename or replace what is in it; the last one must be this user's own.
std::string distrust(const std::string& directory, bool& otherUser) {
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (!resolved)
        return systemError("cannot resolve " + directory);
    const std::string path = resolved;
    std::free(resolved);
    const uid_t user = geteuid();
    for (std::size_t end = 0; end != std::string::npos;) {
        end = path.find('/', end + 1);
        const std::string step =
            end == std::string::npos ? path : path.substr(0, std::max<std::size_t>(end, 1));
        struct stat info = {};
        if (lstat(step.c_str(), &info) != 0)
            return systemError("cannot read " + step);
        if (!S_ISDIR(info.st_mode))
            return step + " is not a directory";
        const bool last = end == std::string::npos;
        if ((info.st_uid != user && (last || info.st_uid != 0))) {
            otherUser = true;
            return step + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        }
        if (!last && (info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
            return step + " can be changed by other users";
    }
    return {};
}

} // namespace

SingleInstance::Place SingleInstance::runtimeDirectory(const std::string& name) {
    Place place;
    // A runtime directory that does not exist is passed over in silence; one that is there but another
    // user's, or open to others, is named.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat info = {};
        if (stat(runtime, &info) == 0) {
            bool otherUser = false;
            std::string why = distrust(runtime, otherUser);
            if (why.empty() && (info.st_mode & 077) != 0)
                why = std::string(runtime) + " is open to other users";
            if (why.empty()) {
                place.directory = runtime;
                return place;
            }
            place.passedOver = "XDG_RUNTIME_DIR: " + why;
        }
    }
    const std::string cache = userCacheDirectory();
    if (cache.empty()) {
        place.error = "no home directory for " + name;
        return place;
    }
    const std::string directory = joinedPath(cache, name);
    // Made with mode 0700 where missing; an existing one of this user's is made private again.
    ::mkdir(cache.c_str(), 0700);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        place.error = systemError("cannot create " + directory);
        return place;
    }
    bool otherUser = false;
    if (std::string why = distrust(directory, otherUser); !why.empty()) {
        if (otherUser)
            place.passedOver = why;
        place.error = why;
        return place;
    }
    struct stat info = {};
    if (lstat(directory.c_str(), &info) != 0 ||
        ((info.st_mode & 077) != 0 && chmod(directory.c_str(), 0700) != 0)) {
        place.error = systemError("cannot make " + directory + " private");
        return place;
    }
    place.directory = directory;
    return place;
}

} // namespace platform
