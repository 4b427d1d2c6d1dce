#pragma once

#include "platform/runtime/DateTime.h"
#include "platform/runtime/Numbers.h"

#include <string>

namespace app {

// The sound name the window starts with; no such file exists here, so it plays the built-in chime.
inline constexpr const char* DefaultSoundName = "C:\\Windows\\Media\\Chord.wav";
// The stop watch's seconds until the user sets others, and what its field falls back to without a valid
// count.
inline constexpr int DefaultCountdownSeconds = 30;

// The six settings kept between runs. The texts are stored as the controls hold them; the hour, minute
// and countdown fields validate what they get when the window takes them.
struct Settings {
    std::string soundFile = DefaultSoundName;
    std::string countdownSeconds = platform::wholeNumberText(DefaultCountdownSeconds);
    std::string hour;
    std::string minute;
    // The picked alarm day at 00:00.
    platform::DateTime alarmDay;
    // 0 unchecked, 1 checked, 2 grayed.
    int alarmOn = 0;

    bool operator==(const Settings&) const = default;
};

} // namespace app
