#pragma once

#include "platform/sound/AudioOutput.h"
#include "platform/sound/OutputSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// What the sound plugin gives: audio output devices and the decoding of WAV files into the device format.
// The plugin is the one library that links SDL2; the sound player loads it on its worker thread at the
// first ring and never unloads it, so this object lives until the process ends and may be used from any
// thread.
class AudioSystem {
  public:
    // Raised whenever this interface or AudioOutput changes, so that a plugin left from another build is
    // refused instead of called through the wrong table.
    static constexpr int Version = 4;
    // The name of the plugin's one entry point, declared below.
    static constexpr const char* EntryPoint = "zorvo_alarm_clock_audio_system";
    using Entry = AudioSystem* (*)(int version);

    // An output that is silent while the serial of the sound it plays is not above `stoppedAfter`, which the
    // player raises at a stop without waiting for the worker. `deviceLost` is called, on an audio thread,
    // when the open device stops by itself. `settings` say how its stream presents itself and how loud it
    // makes its output; `say` prints one line for the user.
    using Say = std::function<void(const std::string&)>;
    virtual std::unique_ptr<AudioOutput> makeOutput(const std::atomic<std::uint64_t>& stoppedAfter,
                                                    std::function<void()> deviceLost,
                                                    const OutputSettings& settings, Say say) = 0;

    struct Decoded {
        DeviceSamples samples; // empty when the file cannot be decoded or converted
        bool tooLarge = false; // the converted sound would pass the limit, so it was not made
    };
    // Decodes the bytes of a WAV file and converts them to the device format, unless the converted sound
    // would take more than `limit` bytes.
    virtual Decoded decode(const std::string& wavBytes, std::uint64_t limit) = 0;

    // Frees what the audio system keeps for the calling thread: a thread that it did not start must call
    // this before it ends.
    virtual void releaseThreadState() = 0;

  protected:
    // The plugin owns the object; nobody deletes it through this interface.
    ~AudioSystem() = default;
};

} // namespace platform

// The plugin's entry point: its audio system, or null when `version` is not the one it was built for.
extern "C" platform::AudioSystem* zorvo_alarm_clock_audio_system(int version);
