#pragma once

#include "platform/SoundPlayer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace platform {

// Plays sounds through SDL2's audio output. A named WAV file is read afresh at every play (so a file
// changed on disk never plays stale), converted to the device format and looped from memory; any name
// that is no loadable WAV file plays the built-in chime. SDL and the device start at the first play; after
// a stop the device stays open, paused, for `idleClose` and is then closed, since SDL's audio thread
// wakes for every buffer even while paused. Without a working device a play prints one line to standard
// error and the next play tries again.
class SdlSoundPlayer final : public SoundPlayer {
  public:
    // The device format: every sound is converted to it before it plays.
    static constexpr int SampleRate = 48000;
    static constexpr int Channels = 2;

    explicit SdlSoundPlayer(std::chrono::milliseconds idleClose = std::chrono::seconds(10));
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    void playLooping(const std::string& name) override;
    void stop() override;
    bool deviceOpen() const { return m_device != 0; }

  private:
    bool openDevice();
    void closeDevice();
    const std::vector<std::int16_t>& chime();
    static void fillOutput(void* player, std::uint8_t* stream, int length);

    std::unique_ptr<QTimer> m_idleClose;
    bool m_audioStarted = false;
    std::uint32_t m_device = 0;
    std::vector<std::int16_t> m_chime;

    // The sound that loops, as interleaved device-format frames, and where the output has reached in it.
    // The audio thread reads them, so they change only while the device is locked.
    std::vector<std::int16_t> m_playing;
    std::size_t m_position = 0;
};

} // namespace platform
