#pragma once

#include "platform/sound/AudioOutput.h"
#include "platform/sound/AudioSystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace platform {

class PulseMixer;

// One SDL2 audio output device that loops a sound from memory. It is built into the sound plugin only,
// the one library that links SDL2. Every call but the callback's reads of `stoppedAfter` comes from one
// thread, the sound player's worker.
class SdlAudioOutput final : public AudioOutput {
  public:
    // The output is silent while the serial of the sound it plays is not above `stoppedAfter`, which the
    // player raises at a stop without waiting for this thread.
    // `deviceLost` is called, on an SDL thread, when the open device stops by itself. `settings` name the
    // stream and set the floor of its output's volume; `say` prints one line.
    SdlAudioOutput(const std::atomic<std::uint64_t>& stoppedAfter, std::function<void()> deviceLost,
                   OutputSettings settings, AudioSystem::Say say);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    bool start() override;
    // When SDL audio was already running, a failed open quits it and tries once more afresh.
    bool open(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial, TimePoint startAt) override;
    void closeDevice() override;
    void close() override;
    bool isOpen() const override { return m_device != 0; }
    bool isStarted() const override { return m_started; }
    bool lost() const override;
    std::uint64_t callbacks() const override { return m_callbacks.load(std::memory_order_relaxed); }
    bool serverMayHoldStreams() const override;
    const std::string& error() const override { return m_error; }
    void play(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial, TimePoint startAt) override;
    std::optional<TimePoint> settleDue(TimePoint now) const override;
    bool settle() override;
    void playEnded() override;

    // Decodes with SDL's WAV reader and converts with SDL_AudioCVT.
    static AudioSystem::Decoded decode(const std::string& wavBytes, std::uint64_t limit);
    // Frees what SDL keeps for the calling thread (its error text).
    static void releaseThreadState();

  private:
    // Opens the device for the sound in place, with the small buffer when `quick`; `ahead`: the sound
    // starts at a moment ahead.
    bool openDevice(bool quick, bool ahead);
    static std::uint64_t frames(const DeviceSamples& sound) { return sound.size() / Channels; }
    static void fill(void* output, std::uint8_t* stream, int length);
    static void fillQuick(void* output, std::uint8_t* stream, int length);
    // The mixer measured the stream's latency once `frames` had been written.
    void measured(std::chrono::microseconds latency, std::uint64_t frames);
    static int watchEvents(void* output, SDL_Event* event);

    const std::atomic<std::uint64_t>& m_stoppedAfter;
    std::function<void()> m_deviceLost;
    const OutputSettings m_settings;
    AudioSystem::Say m_say;
    // Made at the first play that opens a device, when the settings ask for a floor.
    std::unique_ptr<PulseMixer> m_mixer;
    // The mixer is to be started at the device's second request for sound (on the audio thread).
    bool m_mixerWanted = false;
    bool m_started = false;
    std::uint32_t m_device = 0;
    std::string m_error;

    // What the audio thread reads; it changes only while the device is locked.
    std::shared_ptr<const DeviceSamples> m_sound;
    std::uint64_t m_serial = 0;
    std::size_t m_position = 0;
    TimePoint m_startAt;
    // Frames the audio thread has written since the device opened, and how long (in nanoseconds) the
    // server holds a buffer before it plays it, as the mixer measured it: 0 until then.
    std::atomic<std::uint64_t> m_framesWritten{0};
    std::atomic<std::int64_t> m_lead{0};
    // The mixer's thread's own: the measurements of the present stream.
    std::vector<std::int64_t> m_measuredLatencies;
    std::uint64_t m_measuredFrames = 0;
    std::atomic<std::uint64_t> m_callbacks{0};
    // The open device has the small buffer: it plays the sound once, or for the limit, and then silence
    // (`m_quickDone`), until settle() opens the large one. Its audio thread reads `m_quickRetired`, set
    // under its lock, and touches nothing else once it is set.
    bool m_quick = false;
    bool m_quickRetired = false;
    std::uint64_t m_quickLeft = 0; // frames it may still play
    std::atomic<bool> m_quickDone{false};
    TimePoint m_quickEndsAt;
};

} // namespace platform
