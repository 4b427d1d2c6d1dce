#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// A text goes over as its length (4 bytes, big-endian) and its bytes; the receiver answers one byte once
// it has taken the text. A command line cannot be longer than a few megabytes.
constexpr char taken = '\x06';
constexpr quint32 longestText = 8u << 20;

std::string joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Whether the process at the other end of a connected local socket runs as this process's user.
bool sameUser(qintptr socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Never 0 or less: Qt reads -1 as "wait for ever", and every attempt deserves a moment.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

QString qtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

SingleInstance::SingleInstance(std::string directory, const std::string& name, const std::string& key) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(24);
    const std::string base = name + "-" + hash.toStdString();
    m_socketPath = joined(directory, base + ".socket");
    m_lockPath = joined(directory, base + ".lock");
}

SingleInstance::~SingleInstance() {
    // The socket file goes first, while the lock still says that it is ours to remove.
    m_server.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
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
    QLocalSocket socket;
    socket.connectToServer(qtPath(m_socketPath));
    if (!socket.waitForConnected(millisecondsUntil(deadline)))
        return HandOver::NotTaken;
    if (!sameUser(socket.socketDescriptor()))
        return HandOver::NotTaken;
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(text.size()), frame.data());
    frame.append(text.data(), static_cast<qsizetype>(text.size()));
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(millisecondsUntil(deadline)))
            return HandOver::NotTaken;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(millisecondsUntil(deadline)))
            return HandOver::NotTaken;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == taken ? HandOver::Taken : HandOver::NotTaken;
}

bool SingleInstance::listen() {
    // A socket file here was left by an instance that died without removing it: the lock is ours.
    ::unlink(m_socketPath.c_str());
    m_server = std::make_unique<QLocalServer>();
    // Only this user may connect to the socket; the connections are checked once more by their peer.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(qtPath(m_socketPath))) {
        m_error = "cannot listen on " + m_socketPath + ": " + m_server->errorString().toStdString();
        m_server.reset();
        return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto received = std::make_shared<QByteArray>();
        auto read = [this, socket, received] {
            received->append(socket->readAll());
            if (received->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(received->constData());
            if (length > longestText || received->size() > 4 + qsizetype(length)) {
                socket->abort();
                return;
            }
            if (received->size() < 4 + qsizetype(length))
                return;
            const std::string text(received->constData() + 4, length);
            received->clear();
            if (onText)
                onText(text);
            // The handler may have stopped the listening; then the sender tries again.
            if (socket->state() != QLocalSocket::ConnectedState)
                return;
            socket->putChar(taken);
            socket->disconnectFromServer();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void SingleInstance::stopListening() {
    if (!m_server)
        return;
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>())
        socket->abort();
}

std::string SingleInstance::runtimeDirectory(const std::string& name, std::string& error) {
    const uid_t user = geteuid();
    struct stat info {};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
            (info.st_mode & 077) == 0)
            return runtime;
    }
    const std::string directory = "/tmp/" + name + "-" + std::to_string(user);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        error = systemError("cannot create " + directory);
        return {};
    }
    // Anyone can create names in /tmp: the directory must be a real directory of this user's own.
    if (lstat(directory.c_str(), &info) != 0) {
        error = systemError("cannot read " + directory);
        return {};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != user) {
        error = directory + " is not a directory of this user";
        return {};
    }
    if ((info.st_mode & 077) != 0 && chmod(directory.c_str(), 0700) != 0) {
        error = systemError("cannot make " + directory + " private");
        return {};
    }
    return directory;
}

} // namespace platform
