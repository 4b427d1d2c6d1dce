#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A sink's volume, one value per channel in the audio server's units: `Full` is 100 % on the desktop's
// volume slider (and in pactl's percentages).
using ChannelVolumes = std::vector<std::uint32_t>;

struct SinkLevel {
    bool muted = false;
    ChannelVolumes volume;

    bool operator==(const SinkLevel&) const = default;
};

// The audio server's mixer as far as an output is made audible and given back: the mute and the volume of
// an output device (a sink), named as the server names it. Every call asks the server and waits for its
// answer.
class Mixer {
  public:
    static constexpr std::uint32_t Full = 65536;

    virtual ~Mixer() = default;
    // The server answers: a failed call below means that the sink is gone, not the server.
    virtual bool reachable() = 0;
    // None when the sink or the server is gone.
    virtual std::optional<SinkLevel> level(const std::string& sink) = 0;
    virtual bool setMuted(const std::string& sink, bool muted) = 0;
    virtual bool setVolume(const std::string& sink, const ChannelVolumes& volume) = 0;
};

} // namespace platform
