#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace platform {

// Interleaved 16-bit frames in the device format.
using DeviceSamples = std::vector<std::int16_t>;

// One SDL2 audio output device that loops a sound from memory. Every call but the callback's reads of
// `stoppedAfter` comes from one thread, the sound player's worker: opening a device can take as long as the
// audio server takes to answer, so no other thread ever waits for it.
class SdlAudioOutput {
  public:
    // The device format: every sound is converted to it before it plays.
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;
    static constexpr int FrameBytes = Channels * int(sizeof(std::int16_t));

    // The output is silent while the serial of the sound it plays is not above `stoppedAfter`, which the
    // player raises at a stop without waiting for this thread.
    // `deviceLost` is called, on an SDL thread, when the open device stops by itself.
    SdlAudioOutput(const std::atomic<std::uint64_t>& stoppedAfter, std::function<void()> deviceLost)
        : m_stoppedAfter(stoppedAfter), m_deviceLost(std::move(deviceLost)) {}
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Starts SDL audio, which connects to the audio server. False with the reason in `error()`.
    bool start();
    // Starts SDL audio unless it runs, and opens the default device playing `sound` from its beginning,
    // `serial` being the play request it answers. False with the reason in `error()` when there is no
    // device; SDL audio is then quit, so the next attempt starts afresh.
    bool open(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial);
    // Closes the device, which drops whatever the audio server still holds of the sound, but keeps SDL
    // audio and its connection to the server, so that the next open is quick.
    void closeDevice();
    // Closes the device and quits SDL audio, so that the next open reads the environment afresh and
    // reconnects to the audio server.
    void close();
    bool isOpen() const { return m_device != 0; }
    bool isStarted() const { return m_started; }
    // The device stopped by itself: the audio server went away or the device was unplugged.
    bool lost() const;
    const std::string& error() const { return m_error; }

    // Replaces what the open device plays with `sound`, from its beginning.
    void play(std::shared_ptr<const DeviceSamples> sound, std::uint64_t serial);

    struct Decoded {
        DeviceSamples samples; // empty when SDL cannot decode or convert the file
        bool tooLarge = false; // the converted sound would pass the limit, so it was not made
    };
    // Decodes the bytes of a WAV file and converts them to the device format, unless the converted sound
    // would take more than `limit` bytes.
    static Decoded decode(const std::string& wavBytes, std::uint64_t limit);

    // Frees what SDL keeps for the calling thread (its error text): a thread that SDL did not start must
    // call it before it ends.
    static void releaseThreadState();

  private:
    static void fill(void* output, std::uint8_t* stream, int length);
    static int watchEvents(void* output, SDL_Event* event);

    const std::atomic<std::uint64_t>& m_stoppedAfter;
    std::function<void()> m_deviceLost;
    bool m_started = false;
    std::uint32_t m_device = 0;
    std::string m_error;

    // What the audio thread reads; it changes only while the device is locked.
    std::shared_ptr<const DeviceSamples> m_sound;
    std::uint64_t m_serial = 0;
    std::size_t m_position = 0;
};

} // namespace platform
