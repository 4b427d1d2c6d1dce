// The sound half of the ring-to-sound benchmark: plays and stops the program's own sound player on
// command, one command a line on standard input ("play NAME", "stop", "quit"), and answers each with the
// CLOCK_MONOTONIC nanoseconds at which it handed the command to the player.
#include "platform/SdlSoundPlayer.h"

#include <time.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace

int main() {
    platform::SdlSoundPlayer player;
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        long long at = 0;
        if (line.rfind("play", 0) == 0) {
            const std::string name = line.size() > 5 ? line.substr(5) : std::string();
            at = monotonicNanoseconds();
            player.playLooping(name);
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
