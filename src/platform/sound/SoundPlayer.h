#pragma once

#include <chrono>
#include <string>

namespace platform {

// Plays a named sound over and over in the background until stopped.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Replaces whatever plays and starts `name` from its beginning. A name that is no loadable WAV file
    // plays the built-in chime. Returns at once.
    virtual void playLooping(const std::string& name) = 0;
    // Plays `name` as playLooping() does, but from `delay` from now: the audio device opens at once and
    // stays silent until then, so that the first sample sounds at that moment rather than when a device
    // could be made ready. Meant for a moment a few seconds ahead. A playLooping() of the same name from
    // just before that moment on goes on with it (an earlier one plays at once); stop() calls it off.
    virtual void playLoopingIn(const std::string& name, std::chrono::milliseconds delay) = 0;
    // Ends whatever plays, whatever name it carries.
    virtual void stop() = 0;
};

} // namespace platform
