// The sound plugin's entry point. This library alone links SDL2 (and the libraries it brings in), so the
// program maps them only when its sound player loads the plugin at the first ring.
#include "platform/sound/AudioSystem.h"
#include "platform/sound/sdl/SdlAudioOutput.h"

#include <memory>
#include <utility>

namespace platform {

namespace {

class SdlAudioSystem final : public AudioSystem {
  public:
    std::unique_ptr<AudioOutput> makeOutput(const std::atomic<std::uint64_t>& stoppedAfter,
                                            std::function<void()> deviceLost, const OutputSettings& settings,
                                            Say say) override {
        return std::make_unique<SdlAudioOutput>(stoppedAfter, std::move(deviceLost), settings,
                                                std::move(say));
    }
    Decoded decode(const std::string& wavBytes, std::uint64_t limit) override {
        return SdlAudioOutput::decode(wavBytes, limit);
    }
    void releaseThreadState() override { SdlAudioOutput::releaseThreadState(); }
};

} // namespace

} // namespace platform

// Everything else in the plugin is hidden; this is the one name the program looks up.
extern "C" __attribute__((visibility("default"))) platform::AudioSystem*
zorvo_alarm_clock_audio_system(int version) {
    // Nothing to destroy at exit: the object holds no state, and the plugin is never unloaded.
    static platform::SdlAudioSystem system;
    return version == platform::AudioSystem::Version ? &system : nullptr;
}
