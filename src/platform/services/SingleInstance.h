#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QObject;
class QSocketNotifier;
struct sockaddr_un;

namespace platform {

// One running instance per key and user. The first start that claims a key listens on a Unix-domain socket
// in a directory private to the user, watched by the event loop; a later start hands its text over to that
// instance and should then end. An exclusive lock on a file beside the socket, held for the listener's whole
// life, tells a live instance from a socket file that a killed one left behind: the kernel drops the lock
// with the process. Both ends check that the other runs as the same user. A peer that sends nothing for a
// few seconds is dropped, and at the descriptor limit the listener waits for a descriptor to come free
// instead of being woken again and again by the connections it cannot take.
class SingleInstance {
  public:
    // `directory` holds the socket and its lock file, whose names start with `name`; `key` (a canonical
    // path, say) names what there is one of. Only a hash of the key appears in the file names.
    SingleInstance(std::string directory, const std::string& name, const std::string& key);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim {
        // This is the one instance: texts from later starts arrive through onText.
        Listening,
        // The running instance has taken the text.
        HandedOver,
        // An instance holds the key but did not take the text within the patience given.
        NoAnswer,
        // The lock or the socket could not be set up; error() says why.
        Unavailable,
    };
    // Becomes the listening instance, or hands `text` to the one that listens. Waits up to `patience` for
    // an instance that is still starting or already ending.
    Claim claim(const std::string& text, std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Takes no more texts and drops those not yet taken, so that their senders try again. The key stays
    // held until this object goes, so that a later start waits for this instance's end instead of
    // running beside it while it closes.
    void stopListening();

    // A text handed over by a later start; it has been taken once this returns.
    std::function<void(const std::string& text)> onText;

    const std::string& socketPath() const { return m_socketPath; }
    const std::string& lockPath() const { return m_lockPath; }
    const std::string& error() const { return m_error; }

    // Where the sockets of `name` live: $XDG_RUNTIME_DIR when it is a directory of this user's that only
    // this user can enter, otherwise `name` in the user's cache directory (~/.cache), created with mode
    // 0700. No directory that another user owns or can change is used, on the way to it either: in /tmp
    // anyone could have made the name first.
    struct Place {
        std::string directory;
        // Why no directory can be trusted, when `directory` is empty.
        std::string error;
        // A directory that would have been used but belongs to another user, or is open to others, and
        // why it was passed over; empty when there is none.
        std::string passedOver;
    };
    static Place runtimeDirectory(const std::string& name);

    // How long a connected peer may take to send its whole text.
    static constexpr std::chrono::milliseconds idleLimit{3000};

  private:
    enum class HandOver { Taken, NotTaken };
    HandOver handOver(const std::string& text, std::chrono::steady_clock::time_point deadline);
    struct Connection;
    bool listen();
    void acceptConnections();
    void read(const std::shared_ptr<Connection>& connection);
    void drop(const std::shared_ptr<Connection>& connection);
    bool address(sockaddr_un& address) const;

    std::string m_socketPath;
    std::string m_lockPath;
    std::string m_error;
    // The socket's directory, opened once: a path too long for a socket address reaches the socket
    // through it.
    int m_directoryFd = -1;
    int m_lockFd = -1;
    int m_listenFd = -1;
    // Parent of the socket notifiers: one that goes from inside its own signal is deleted later, or with
    // this object should the event loop not run again.
    std::unique_ptr<QObject> m_notifiers;
    QSocketNotifier* m_listenNotifier = nullptr;
    // Whether accepting waits for a descriptor to come free.
    bool m_acceptPaused = false;
    std::list<std::shared_ptr<Connection>> m_connections; // accepted, their texts not yet taken
};

} // namespace platform
