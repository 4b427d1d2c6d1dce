#pragma once

#include "platform/runtime/DateTime.h"

#include <string>

namespace app {

// The sound name the window starts with; no such file exists here, so it plays the built-in chime.
inline constexpr const char* DefaultSoundName = "C:\\Windows\\Media\\Chord.wav";

// The six settings kept between runs. The texts are stored as the controls hold them; the hour, minute
// and countdown fields validate what they get when the window takes them.
struct Settings {
    std::string soundFile = DefaultSoundName;
    std::string countdownSeconds = "30";
    std::string hour;
    std::string minute;
    // The picked alarm day at 00:00.
    platform::DateTime alarmDay;
    // 0 unchecked, 1 checked, 2 grayed.
    int alarmOn = 0;

    bool operator==(const Settings&) const = default;
};

} // namespace app
