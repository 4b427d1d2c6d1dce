/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the Qt event loop. The signal handler only
 * writes the signal's number as one byte into a non-blocking socket pair, and a notifier on the
 * other end drains the bytes and then runs the handler.
 */
#include "platform/services/SignalWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Index 1 is written by the signal handler and index 0 is watched by the notifier; both stay -1 if
// socketpair fails.
int signalPipe[2] = {-1, -1};

void forwardSignal(int signal) {
    const char byte = static_cast<char>(signal);
    // Nothing else is safe in a signal handler; a full pipe means a close is already on its way.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void onTerminationSignal(std::function<void()> handler) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char bytes[16];
        // Reading until empty merges signals that arrived together into one handler call and stops
        // the notifier from firing again for bytes already seen.
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that a signal interrupts are resumed instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace platform
