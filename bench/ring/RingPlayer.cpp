// The sound half of the ring-to-sound benchmark: plays and stops the program's own sound player on
// command, one command a line on standard input ("play NAME", "prepare MS NAME", "stop", "quit"), and
// answers each with the CLOCK_MONOTONIC nanoseconds at which it handed the command to the player; for
// "prepare", which asks the player to play NAME MS milliseconds later, with that moment.
//
// The player loads its sound plugin, with SDL2 and the libraries SDL brings in, at the first play. In the
// program Qt has loaded many of those libraries already by then, so this process first shows a small
// window as the program does (on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise); with
// --bare it skips that and the first play loads them all.
#include "platform/sound/PluginSoundPlayer.h"

#include <QApplication>
#include <QLabel>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QLabel> window;
    if (argc < 2 || std::strcmp(argv[1], "--bare") != 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        int qtArgc = 1;
        application = std::make_unique<QApplication>(qtArgc, argv);
        window = std::make_unique<QLabel>("12:00:00");
        window->show();
        QApplication::processEvents();
    }
    // The plugin lies beside this program in the build, as it lies beside the program.
    platform::PluginSoundPlayer player;
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        long long at = 0;
        if (line.rfind("play", 0) == 0) {
            const std::string name = line.size() > 5 ? line.substr(5) : std::string();
            at = monotonicNanoseconds();
            player.playLooping(name);
        } else if (line.rfind("prepare ", 0) == 0) {
            const std::size_t space = line.find(' ', 8);
            const long long delay = std::atoll(line.c_str() + 8);
            const std::string name = space == std::string::npos ? std::string() : line.substr(space + 1);
            at = monotonicNanoseconds() + delay * 1000000;
            player.playLoopingIn(name, std::chrono::milliseconds(delay));
        } else if (line == "stop") {
            at = monotonicNanoseconds();
            player.stop();
        } else {
            break;
        }
        std::printf("%lld\n", at);
        std::fflush(stdout);
    }
    return 0;
}
