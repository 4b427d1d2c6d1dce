#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Reads a WAV file's bytes for decoding, refusing early any file whose sound, once converted to the
// device format, would take more memory than a sound may. Reading may block for as long as the file
// system does (a stalled network mount, a FIFO without a writer), so it runs away from the user-interface
// thread.
class WavReader {
  public:
    enum class Outcome {
        Read,     // `bytes` holds a WAV file of the fmt and data chunks (and any fact chunk)
        NotAWav,  // unreadable, or no RIFF WAVE file with a format and a data chunk
        TooLarge, // the converted sound would pass the limit
    };
    struct Result {
        Outcome outcome = Outcome::NotAWav;
        std::string bytes;
    };

    // `deviceFrameBytes` and `deviceRate` describe the format the sound will be converted to; `limit` is
    // the most bytes the converted sound may take.
    static Result read(const std::string& path, std::uint32_t deviceFrameBytes, std::uint32_t deviceRate,
                       std::uint64_t limit);
    // The same for a file's bytes already in memory.
    static Result parse(std::string_view file, std::uint32_t deviceFrameBytes, std::uint32_t deviceRate,
                        std::uint64_t limit);

    // The size of a sound of `dataBytes` in the given source format once converted to the device format,
    // counted generously (by bits per sample, so compressed formats are not underestimated).
    static std::uint64_t convertedBytes(std::uint64_t dataBytes, std::uint32_t channels,
                                        std::uint32_t bitsPerSample, std::uint32_t rate,
                                        std::uint32_t deviceFrameBytes, std::uint32_t deviceRate);
};

} // namespace platform
