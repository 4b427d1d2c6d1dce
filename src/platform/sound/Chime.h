#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The built-in default sound: three bell strikes falling like a doorbell, then a pause. It is made in
// code so that an alarm always has something to ring with, whatever sound name it was given.
class Chime {
  public:
    // Length of one loop. The last note has faded out well before the end, so the loop repeats without a
    // click.
    static constexpr double LoopSeconds = 2.6;

    // One loop as mono 16-bit samples at `sampleRate`, peaking just below full scale (about -1 dBFS).
    static std::vector<std::int16_t> render(int sampleRate);
};

} // namespace platform
