#pragma once

#include <string>

namespace platform {

// Plays a named sound over and over in the background until stopped.
class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    // Replaces whatever plays and starts `name` from its beginning. A name that is no loadable WAV file
    // plays the built-in chime. Returns at once.
    virtual void playLooping(const std::string& name) = 0;
    // Ends whatever plays, whatever name it carries.
    virtual void stop() = 0;
};

} // namespace platform
