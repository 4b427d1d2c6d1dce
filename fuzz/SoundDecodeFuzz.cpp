// Fuzzes the sound plugin's decoding and conversion: whatever WAV file the reader lets through, SDL's
// decoder and converter, as the plugin calls them, must neither crash nor give more than the limit, and a
// sound they give is whole frames of the device format.
#include "platform/sound/AudioOutput.h"
#include "platform/sound/WavReader.h"
#include "platform/sound/sdl/SdlAudioOutput.h"

#include "FuzzCheck.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using platform::AudioOutput;
using platform::WavReader;

// A smaller limit than the player's keeps each input quick.
constexpr std::uint64_t kLimit = 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // As the plugin's audio start sets it: a file cut short is refused rather than played in part.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const WavReader::Result file =
        WavReader::parse(input, AudioOutput::FrameBytes, AudioOutput::SampleRate, kLimit);
    if (file.outcome != WavReader::Outcome::Read)
        return 0;
    const platform::AudioSystem::Decoded decoded = platform::SdlAudioOutput::decode(file.bytes, kLimit);
    FUZZ_CHECK(!decoded.tooLarge || decoded.samples.empty());
    FUZZ_CHECK(decoded.samples.size() % AudioOutput::Channels == 0);
    FUZZ_CHECK(decoded.samples.size() * sizeof(std::int16_t) <= kLimit);
    SDL_TLSCleanup();
    return 0;
}
