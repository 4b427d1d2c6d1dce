#pragma once

#include "platform/sound/mixer/Mixer.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Makes the sinks a stream plays on audible while it plays, and gives back afterwards what it changed.
//
// Each sink the stream is found on (at its start, after it moved to another output, after the server came
// back) is unmuted and raised to the floor if it is below it; the mute and the volume it had before are
// kept, the first ones only, however often the sink is made audible again. At the end each sink gets its
// own back, mute and volume apart, unless the user changed that one since: a mute or a volume that is no
// longer what was set is the user's choice and stays.
class AudibleOutput {
  public:
    // `floorPercent` as the desktop's slider shows it, 1 to 100.
    AudibleOutput(Mixer& mixer, int floorPercent);

    // The stream plays on `sink`. A server that does not answer changes nothing; it is called again once
    // the server is back.
    void streamOn(const std::string& sink);
    // Gives back what was changed and forgets it. Returns one sentence when something could not be given
    // back because the server is gone, else an empty string.
    std::string giveBack();

    // Something is to be given back.
    bool changedAnything() const { return !m_changed.empty(); }

  private:
    struct Changed {
        std::string sink;
        std::optional<bool> mutedBefore;            // set when the ring unmuted the sink
        std::optional<ChannelVolumes> volumeBefore; // set when the ring raised the volume
        ChannelVolumes volumeSet;                   // what the ring set, valid with volumeBefore
    };

    Mixer& m_mixer;
    std::uint32_t m_floor;
    std::vector<Changed> m_changed;
};

} // namespace platform
