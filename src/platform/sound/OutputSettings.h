#pragma once

#include <string>

namespace platform {

// How the player's stream presents itself to the audio server, and how loud its output is made while it
// plays. The program that uses the player chooses every value.
struct OutputSettings {
    // What the desktop's sound settings show for the stream: the program's name and icon, and the
    // stream's own name. Empty leaves the audio system's defaults (the binary's name).
    std::string applicationName;
    std::string iconName;
    std::string streamName;
    // The stream's media.role, by which an audio server's policies treat it ("alarm", "music"...).
    std::string role;
    // While the player plays, the output device its stream plays on is unmuted and set to at least this
    // volume, in percent as the desktop's volume slider shows it; what was changed is given back when it
    // stops. 0 leaves the output alone.
    int audibleFloor = 0;
};

} // namespace platform
