// A second process for the single-instance tests, so that each side of a hand-over has its own event loop.
//
//   single-instance-probe DIRECTORY KEY TEXT
//       Claims KEY with TEXT and prints "handed-over", "no-answer" or "unavailable: REASON". When it becomes
//       the listening instance it prints "listening", then "text HEX" for every text handed to it, and
//       obeys lines on standard input: "stop" stops the listening (it prints "stopped"), "exit" or the end
//       of the input ends it.
//   single-instance-probe --raw SOCKET TEXT
//       Connects to SOCKET without any of the claim's checks, sends TEXT as a hand-over would and prints
//       "cannot-connect", or "sent" followed by "answered" if an answer comes within a second.

#include "platform/services/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtEndian>

#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int sendRaw(const std::string& socketPath, const std::string& text) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        say("cannot-connect");
        return 0;
    }
    char length[4];
    qToBigEndian(static_cast<quint32>(text.size()), length);
    const std::string frame = std::string(length, 4) + text;
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        say("cannot-send");
        return 0;
    }
    say("sent");
    pollfd reply{fd, POLLIN, 0};
    char answer = 0;
    if (poll(&reply, 1, 1000) == 1 && read(fd, &answer, 1) == 1)
        say("answered");
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--raw")
        return sendRaw(argv[2], argv[3]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIRECTORY KEY TEXT | --raw SOCKET TEXT\n", argv[0]);
        return 2;
    }
    platform::SingleInstance instance(argv[1], "probe", argv[2]);
    switch (instance.claim(argv[3])) {
    case platform::SingleInstance::Claim::HandedOver:
        say("handed-over");
        return 0;
    case platform::SingleInstance::Claim::NoAnswer:
        say("no-answer");
        return 3;
    case platform::SingleInstance::Claim::Unavailable:
        say("unavailable: " + instance.error());
        return 4;
    case platform::SingleInstance::Claim::Listening:
        break;
    }
    instance.onText = [](const std::string& text) {
        say("text " + QByteArray::fromStdString(text).toHex().toStdString());
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string line;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte = 0;
        if (read(STDIN_FILENO, &byte, 1) != 1) {
            QCoreApplication::exit(0);
            return;
        }
        if (byte != '\n') {
            line += byte;
            return;
        }
        if (line == "stop") {
            instance.stopListening();
            say("stopped");
        } else if (line == "exit") {
            QCoreApplication::exit(0);
        }
        line.clear();
    });
    say("listening");
    return application.exec();
}
